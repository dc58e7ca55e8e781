import { useMemo, useState } from "react";
import { Store } from "lucide-react";
import { useAppStore } from "../store/appStore";
import { MARKET_SORTS, listMarkets, type MarketSort } from "./markets";
import { MarketCard } from "./MarketCard";
import { CardGrid } from "./CardGrid";
import { stableKeys, useFirstScreenful } from "./firstScreenful";
import { EmptyList, ListHeader, NoReport, SearchField, SortSelect } from "./parts";

// The cards a large window shows at once: a new list of markets (the tab
// opened, another month, a search that finds more) shows these first and
// the others once that frame is on screen.
const FIRST_CARDS = 12;

export function MarketsView() {
  const currentReport = useAppStore((s) => s.currentReport);
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<MarketSort>("completion");
  const markets = useMemo(() => listMarkets(currentReport, search, sort), [currentReport, search, sort]);
  const keys = useMemo(() => stableKeys(markets), [markets]);
  const cards = useFirstScreenful(markets, keys, FIRST_CARDS);
  if (!currentReport) return <NoReport view="MarketsView" icon={Store} line="Aucun rapport chargé" />;

  return (
    <div data-view="MarketsView" className="space-y-6">
      <ListHeader title="Marchés" count={`${markets.length} marchés`}>
        <SearchField value={search} onChange={setSearch} placeholder="Rechercher..." className="w-64" />
        <SortSelect value={sort} options={MARKET_SORTS} onChange={setSort} label="Trier les marchés" />
      </ListHeader>
      {markets.length > 0 ? (
        <CardGrid name="markets">
          {cards.map((market, i) => (
            <MarketCard key={keys[i]} market={market} />
          ))}
        </CardGrid>
      ) : (
        <EmptyList icon={Store} text="Aucun marché trouvé" />
      )}
    </div>
  );
}
