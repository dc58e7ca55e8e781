import { useMemo, useState } from "react";
import { CircleCheck, Eye, Package, Shield } from "lucide-react";
import { PanelBarChart, type BarSeries, type ChartTooltipProps } from "../components/charts";
import { CriterionBar } from "../components/CriterionBar";
import { PALETTE, formatFixed, formatGrouped, formatPlain, toNumber, type Product } from "../lib/report";
import { useAppStore } from "../store/appStore";
import {
  EmptyList,
  ListHeader,
  NoReport,
  Panel,
  ProductTooltip,
  SearchField,
  SortSelect,
} from "./parts";
import { CardGrid } from "./CardGrid";
import { PRODUCT_SORTS, listProducts, productChartRows, statsOf, type ProductChartRow, type ProductSort } from "./products";
import { recordOf, textOf } from "../lib/read";

const SALES_SERIES: BarSeries[] = [{ key: "ventes", name: "Quantité vendue", color: "#8b5cf6" }];
const RATE_SERIES: BarSeries[] = [
  { key: "visibilité", name: "Visibilité %", color: "#3b82f6" },
  { key: "disponibilité", name: "Disponibilité %", color: "#10b981" },
  { key: "conformité", name: "Conformité %", color: "#f59e0b" },
];
const CHART_HEIGHT = 350;

const RateTooltip = (props: ChartTooltipProps) => <ProductTooltip {...props} rates />;

function SalesChart({ rows }: { rows: ProductChartRow[] }) {
  return (
    <PanelBarChart
      height={CHART_HEIGHT}
      rows={rows}
      categoryKey="name"
      titleKey="fullName"
      direction="horizontal"
      categoryAxis={{ size: 100, fontSize: 9 }}
      valueAxis={{ fontSize: 10 }}
      series={SALES_SERIES}
      rounded
      tooltip={RateTooltip}
    />
  );
}

function CriteriaChart({ rows }: { rows: ProductChartRow[] }) {
  return (
    <PanelBarChart
      height={CHART_HEIGHT}
      rows={rows}
      categoryKey="name"
      titleKey="fullName"
      direction="vertical"
      categoryAxis={{ size: 80, fontSize: 8, slanted: true }}
      valueAxis={{ domain: [0, 100], fontSize: 10 }}
      series={RATE_SERIES}
      legend={{ gap: 10 }}
      tooltip={RateTooltip}
    />
  );
}

function ProductCard({ product, position }: { product: Product; position: number }) {
  const stats = statsOf(product);
  return (
    <div className="skip-offscreen rounded-2xl border border-gray-100 bg-white p-4 shadow-sm xl:p-5">
      {/* Where the card is narrow the badge goes under the name rather than
          squeezing it until its words break. */}
      <div className="mb-4 flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-36 flex-1 items-center gap-3">
          <span
            className="flex h-10 w-10 shrink-0 items-center justify-center rounded-xl font-bold text-white"
            style={{ backgroundColor: position <= 3 ? PALETTE.purple.mid : PALETTE.gray.mid }}
          >
            {position}
          </span>
          <div className="min-w-0">
            <p className="break-words font-semibold text-gray-900">{textOf(recordOf<Product>(product).product_name)}</p>
            <p className="whitespace-nowrap text-sm text-gray-500">{formatPlain(stats.vendors_count)} vendeurs</p>
          </div>
        </div>
        <span
          className="ml-auto shrink-0 rounded-full px-2.5 py-0.5 text-sm font-semibold"
          style={{ backgroundColor: PALETTE.purple.pale, color: PALETTE.purple.dark }}
        >
          {formatGrouped(stats.total_quantity_sold)}
        </span>
      </div>
      <div className="space-y-3">
        <CriterionBar icon={Eye} label="Visibilité" value={toNumber(stats.visibility_rate)} color="blue" />
        <CriterionBar icon={CircleCheck} label="Disponibilité" value={toNumber(stats.availability_rate)} color="emerald" />
        <CriterionBar icon={Shield} label="Conformité" value={toNumber(stats.conformity_rate)} color="orange" />
      </div>
      <div className="mt-4 flex items-center justify-between border-t border-gray-100 pt-3 text-sm">
        <span className="text-gray-500">Moy./vendeur</span>
        <span className="font-semibold text-gray-900">{`${formatFixed(stats.avg_quantity_per_vendor)} unités`}</span>
      </div>
    </div>
  );
}

export function ProductsView() {
  const currentReport = useAppStore((s) => s.currentReport);
  const [search, setSearch] = useState("");
  const [sort, setSort] = useState<ProductSort>("sales");
  const products = useMemo(() => listProducts(currentReport, search, sort), [currentReport, search, sort]);
  const rows = useMemo(() => productChartRows(products), [products]);
  if (!currentReport) return <NoReport view="ProductsView" icon={Package} line="Aucun rapport chargé" />;

  return (
    <div data-view="ProductsView" className="space-y-6">
      <ListHeader title="Produits" count={`${products.length} produits`}>
        <SearchField value={search} onChange={setSearch} placeholder="Rechercher..." className="w-64" />
        <SortSelect value={sort} options={PRODUCT_SORTS} onChange={setSort} label="Trier les produits" />
      </ListHeader>
      {rows.length > 0 && (
        <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
          <Panel title="Ventes par produit">
            <SalesChart rows={rows} />
          </Panel>
          <Panel title="Critères qualitatifs">
            <CriteriaChart rows={rows} />
          </Panel>
        </div>
      )}
      {products.length > 0 ? (
        <CardGrid name="products">
          {products.map((product, i) => (
            <ProductCard key={i} product={product} position={i + 1} />
          ))}
        </CardGrid>
      ) : (
        <EmptyList icon={Package} text="Aucun produit trouvé" />
      )}
    </div>
  );
}
