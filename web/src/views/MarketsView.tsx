import { useEffect, useState } from "react";
import { Store } from "lucide-react";
import { useAppStore } from "../store/appStore";
import { MARKET_SORTS, listMarkets, type MarketSort } from "./markets";
import { MarketCard } from "./MarketCard";
import { CardGrid } from "./CardGrid";
import { EmptyList, ListHeader, NoReport, SearchField, SortSelect } from "./parts";

// The cards a large window shows at once. The tab is drawn with these first
// and gets the others once that frame is on screen: a month of many markets
// then shows its tab in the time of a screenful, not of every card (the
// others lie below the fold, and are neither laid out nor painted before
// they come near the view anyway).
const FIRST_CARDS = 12;

/** False until the first frame of the view has been drawn. */
function useAfterFirstFrame(): boolean {
  const [after, setAfter] = useState(false);
  useEffect(() => {
    // The second frame's callbacks run once the first frame is drawn.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => setAfter(true));
    });
    return () => cancelAnimationFrame(frame);
  }, []);
  return after;
}

export function MarketsView() {
  const currentReport = useAppStore((s) => s.currentReport);
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<MarketSort>("completion");
  const allCards = useAfterFirstFrame();
  if (!currentReport) return <NoReport view="MarketsView" icon={Store} line="Aucun rapport chargé" />;

  const markets = listMarkets(currentReport, search, sort);
  const cards = allCards ? markets : markets.slice(0, FIRST_CARDS);
  return (
    <div data-view="MarketsView" className="space-y-6">
      <ListHeader title="Marchés" count={`${markets.length} marchés`}>
        <SearchField value={search} onChange={setSearch} placeholder="Rechercher..." className="w-64" />
        <SortSelect value={sort} options={MARKET_SORTS} onChange={setSort} />
      </ListHeader>
      {markets.length > 0 ? (
        <CardGrid name="markets">
          {cards.map((market, i) => (
            <MarketCard key={i} market={market} />
          ))}
        </CardGrid>
      ) : (
        <EmptyList icon={Store} text="Aucun marché trouvé" />
      )}
    </div>
  );
}
