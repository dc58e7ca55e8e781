import { Award, ChartColumn, Package, Target } from "lucide-react";
import { PanelBarChart, type BarSeries, type ChartTooltipProps } from "../components/charts";
import { StatCard } from "../components/StatCard";
import {
  PALETTE,
  formatFixed,
  formatGrouped,
  formatPercent,
  formatPlain,
  toNumber,
  type MonthOverMonth,
  type RankedVendor,
  type ReportDocument,
} from "../lib/report";
import { useAppStore } from "../store/appStore";
import { ANALYTICS_BAND_NAMES, productPerformanceRows, topVendorBars, type VendorBar } from "./analytics";
import { scoreSlices } from "./dashboard";
import { NoReport, Panel, ProductTooltip, RankedVendorRow, ScoreDonut } from "./parts";
import { listOf, rankingsOf, recordOf, summaryOf, textOf } from "../lib/read";

const SCORE_SERIES: BarSeries[] = [{ key: "score", color: "#8b5cf6" }];
const PERFORMANCE_SERIES: BarSeries[] = [
  { key: "ventes", name: "Quantité vendue", color: "#8b5cf6" },
  { key: "visibilité", name: "Visibilité %", color: "#3b82f6", axis: "right" },
];

function VendorTooltip({ active, payload }: ChartTooltipProps) {
  if (!active || !payload || payload.length === 0) return null;
  const bar = recordOf<VendorBar>(payload[0].payload);
  return (
    <div className="rounded-lg border border-gray-200 bg-white p-3 text-sm shadow-lg">
      <p className="font-semibold text-gray-900">{textOf(bar.fullName)}</p>
      <p className="text-gray-500">{textOf(bar.market)}</p>
      <p className="font-bold" style={{ color: PALETTE.purple.mid }}>
        {`Score: ${formatFixed(bar.score)}`}
      </p>
    </div>
  );
}

function RankingList({
  title,
  vendors,
  value,
}: {
  title: string;
  vendors: unknown[];
  value: (vendor: Partial<RankedVendor>) => { text: string; color: string };
}) {
  return (
    <Panel title={title}>
      {/* The list scrolls: it takes the focus, so that its last entries can be
          brought into view with the keys. */}
      <ol tabIndex={vendors.length > 0 ? 0 : undefined} aria-label={title} className="max-h-96 space-y-2 overflow-y-auto pr-1">
        {vendors.map((item, i) => {
          const vendor = recordOf<RankedVendor>(item);
          const shown = value(vendor);
          return (
            <RankedVendorRow key={i} vendor={vendor} position={i + 1} medalSize={28}>
              <span className="font-bold" style={{ color: shown.color }}>
                {shown.text}
              </span>
            </RankedVendorRow>
          );
        })}
      </ol>
    </Panel>
  );
}

export function AnalyticsView() {
  const currentReport = useAppStore((s) => s.currentReport);
  if (!currentReport) return <NoReport view="AnalyticsView" icon={ChartColumn} line="Aucun rapport chargé" />;

  const report = recordOf<ReportDocument>(currentReport);
  const summary = summaryOf(report);
  const analytics = recordOf<NonNullable<ReportDocument["analytics"]>>(report.analytics);
  const comparison = recordOf<MonthOverMonth>(analytics.month_over_month);
  const slices = scoreSlices(analytics.score_distribution, ANALYTICS_BAND_NAMES);
  const top10 = topVendorBars(report);
  const products = productPerformanceRows(report);
  const rankings = rankingsOf(report);

  return (
    <div data-view="AnalyticsView" className="space-y-6">
      <h2 className="text-2xl font-bold text-gray-900">Analytics</h2>

      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-4">
        <StatCard
          icon={Package}
          label="Ventes ce mois"
          value={formatGrouped(comparison.quantity_sold_current)}
          change={toNumber(comparison.quantity_growth_percent)}
          changeLabel="vs mois précédent"
        />
        <StatCard
          icon={Target}
          label="Taux complétion"
          value={formatPercent(comparison.completion_rate_current)}
          change={toNumber(comparison.completion_change)}
          changeLabel="vs mois précédent"
          percent
        />
        <StatCard icon={Award} label="Score moyen" value={formatFixed(summary.avg_combined_score)} subLabel="Score combiné" />
        <StatCard
          icon={ChartColumn}
          label="Vendeurs notés"
          value={`${formatPlain(summary.complete_vendors_count)}/${formatPlain(summary.managed_vendors_count)}`}
          subLabel={formatPercent(summary.completion_rate)}
        />
      </div>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <Panel title="Distribution des scores">
          {slices.length > 0 ? (
            <ScoreDonut
              slices={slices}
              height={250}
              innerRadius={60}
              outerRadius={90}
              labels
              legendClassName="mt-2 flex flex-wrap justify-center gap-4"
            />
          ) : (
            <div className="flex h-64 items-center justify-center text-gray-400">Aucune donnée disponible</div>
          )}
        </Panel>

        <Panel title="Top 10 Vendeurs (Score Combiné)">
          {top10.length > 0 ? (
            <PanelBarChart
              height={300}
              rows={top10}
              categoryKey="name"
              titleKey="fullName"
              direction="horizontal"
              categoryAxis={{ size: 100, fontSize: 10 }}
              valueAxis={{ domain: [0, 100], fontSize: 10 }}
              series={SCORE_SERIES}
              rounded
              tooltip={VendorTooltip}
            />
          ) : (
            <div className="flex h-64 items-center justify-center text-gray-400">Aucun classement disponible</div>
          )}
        </Panel>
      </div>

      {products.length > 0 && (
        <Panel title="Performance Produits">
          <PanelBarChart
            height={400}
            rows={products}
            categoryKey="name"
            titleKey="fullName"
            direction="vertical"
            categoryAxis={{ size: 100, fontSize: 9, slanted: true }}
            rightAxis={{ domain: [0, 100] }}
            series={PERFORMANCE_SERIES}
            rounded
            legend={{ gap: 20 }}
            tooltip={ProductTooltip}
          />
        </Panel>
      )}

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <RankingList
          title="Top 15 par Score Combiné"
          vendors={listOf(rankings.top_vendors_combined).slice(0, 15)}
          value={(vendor) => ({ text: formatFixed(vendor.combined_score), color: PALETTE.purple.deep! })}
        />
        <RankingList
          title="Top 15 par Quantité Vendue"
          vendors={listOf(rankings.top_vendors_quantity).slice(0, 15)}
          value={(vendor) => ({ text: formatGrouped(vendor.total_quantity_sold), color: PALETTE.emerald.deep! })}
        />
      </div>
    </div>
  );
}
