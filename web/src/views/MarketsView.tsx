import { useState } from "react";
import { Store } from "lucide-react";
import { useAppStore } from "../store/appStore";
import { MARKET_SORTS, listMarkets, type MarketSort } from "./markets";
import { MarketCard } from "./MarketCard";
import { EmptyList, ListHeader, NoReport, SearchField, SortSelect } from "./parts";

export function MarketsView() {
  const currentReport = useAppStore((s) => s.currentReport);
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<MarketSort>("completion");
  if (!currentReport) return <NoReport view="MarketsView" icon={Store} line="Aucun rapport chargé" />;

  const markets = listMarkets(currentReport, search, sort);
  return (
    <div data-view="MarketsView" className="space-y-6">
      <ListHeader title="Marchés" count={`${markets.length} marchés`}>
        <SearchField value={search} onChange={setSearch} placeholder="Rechercher..." className="w-64" />
        <SortSelect value={sort} options={MARKET_SORTS} onChange={setSort} />
      </ListHeader>
      {markets.length > 0 ? (
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
          {markets.map((market, i) => (
            <MarketCard key={i} market={market} />
          ))}
        </div>
      ) : (
        <EmptyList icon={Store} text="Aucun marché trouvé" />
      )}
    </div>
  );
}
