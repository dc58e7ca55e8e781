import { useId } from "react";
import { Award, ChevronRight, CircleCheck, Package, Store, TriangleAlert, UserX, Users } from "lucide-react";
import { PanelBarChart } from "../components/charts";
import { KpiCard } from "../components/KpiCard";
import {
  PALETTE,
  PERIOD_KEYS,
  formatFixed,
  formatPercent,
  formatPlain,
  initialsOf,
  toNumber,
  type MarketLeader,
  type PeriodCount,
  type RankedVendor,
  type ReportDocument,
} from "../lib/report";
import { useAppStore } from "../store/appStore";
import { DASHBOARD_BAND_NAMES, periodPercent, realRate, scoreSlices, topMarkets, topProducts } from "./dashboard";
import { MarketCard } from "./MarketCard";
import { NoReport, Panel, ProgressBar, RankedVendorRow, RateBadge, ScoreDonut } from "./parts";
import { listOf, rankingsOf, recordOf, summaryOf, textOf } from "../lib/read";

const TOP_PRODUCT_SERIES = [{ key: "qty", color: "#8b5cf6" }];
const PERIOD_BAR_COLORS = [PALETTE.blue.mid!, PALETTE.emerald.mid!, PALETTE.orange.mid!];

function SeeAll({ label = "Voir tout ", onClick }: { label?: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="flex shrink-0 items-center text-sm font-medium text-[#2563eb] hover:text-[#1d4ed8]"
    >
      {label}
      <ChevronRight className="h-4 w-4" />
    </button>
  );
}

/** The completion ring: an arc of `rate` percent, starting at the top, clockwise. */
function RingGauge({ rate }: { rate: number }) {
  const gradientId = useId();
  return (
    <div className="relative mx-auto h-36 w-36">
      <svg viewBox="0 0 100 100" className="h-full w-full -rotate-90">
        <defs>
          <linearGradient id={gradientId} x1="0" y1="0" x2="1" y2="0">
            <stop offset="0%" stopColor="#3b82f6" />
            <stop offset="100%" stopColor="#8b5cf6" />
          </linearGradient>
        </defs>
        <circle cx="50" cy="50" r="42" fill="none" stroke="#e5e7eb" strokeWidth="10" />
        <circle
          cx="50"
          cy="50"
          r="42"
          fill="none"
          stroke={`url(#${gradientId})`}
          strokeWidth="10"
          strokeLinecap="round"
          strokeDasharray={`${Math.max(0, rate) * 2.64} 264`}
        />
      </svg>
      <div className="absolute inset-0 flex flex-col items-center justify-center">
        <span className="text-2xl font-bold text-gray-900">{formatPercent(rate)}</span>
        <span className="text-xs text-gray-500">Ajusté</span>
      </div>
    </div>
  );
}

function CompletionPanel({ report }: { report: ReportDocument }) {
  const summary = summaryOf(report);
  const adjusted = toNumber(summary.completion_rate);
  const periods = recordOf<Record<string, PeriodCount>>(summary.periods);
  return (
    <Panel title="Taux de Complétion">
      <RingGauge rate={adjusted} />
      <div className="mt-4 grid grid-cols-2 gap-3">
        <div className="rounded-xl p-3 text-center" style={{ backgroundColor: PALETTE.blue.pale }}>
          <p className="text-lg font-bold" style={{ color: PALETTE.blue.dark }}>
            {formatPercent(adjusted)}
          </p>
          <p className="text-xs text-gray-600">Taux ajusté</p>
        </div>
        <div className="rounded-xl p-3 text-center" style={{ backgroundColor: PALETTE.purple.pale }}>
          <p className="text-lg font-bold" style={{ color: PALETTE.purple.deep }}>
            {formatPercent(realRate(summary))}
          </p>
          <p className="text-xs text-gray-600">Taux réel</p>
        </div>
      </div>
      <div className="mt-4 space-y-3">
        {PERIOD_KEYS.map((key, i) => {
          const period = recordOf<PeriodCount>(periods[key]);
          return (
            <div key={key} data-period={key}>
              {/* Kept whole: where the panel is narrow the count goes under the key. */}
              <div className="mb-1 flex flex-wrap justify-between gap-x-2 whitespace-nowrap text-sm">
                <span className="text-gray-600">Période {key}</span>
                <span className="ml-auto font-bold text-gray-900">
                  {formatPlain(period.noted)}/{formatPlain(period.total)}
                </span>
              </div>
              <ProgressBar percent={periodPercent(period)} color={PERIOD_BAR_COLORS[i]} height={8} />
            </div>
          );
        })}
      </div>
    </Panel>
  );
}

function ScorePanel({ report }: { report: ReportDocument }) {
  const slices = scoreSlices(recordOf<NonNullable<ReportDocument["analytics"]>>(report.analytics).score_distribution, DASHBOARD_BAND_NAMES);
  return (
    <Panel title="Distribution Scores">
      {slices.length > 0 ? (
        <ScoreDonut
          slices={slices}
          height={180}
          innerRadius={45}
          outerRadius={70}
          legendClassName="mt-2 grid grid-cols-2 gap-2"
        />
      ) : (
        <div className="flex h-48 items-center justify-center text-center text-gray-400">Synchronisez pour voir les scores</div>
      )}
    </Panel>
  );
}

function TopProductsPanel({ report }: { report: ReportDocument }) {
  const setActiveTab = useAppStore((s) => s.setActiveTab);
  const products = topProducts(report);
  return (
    <Panel title="Top Produits" action={<SeeAll onClick={() => setActiveTab("products")} />}>
      {products.length > 0 ? (
        <PanelBarChart
          height={200}
          rows={products}
          categoryKey="name"
          direction="horizontal"
          categoryAxis={{ size: 90, fontSize: 9 }}
          valueAxis={{ fontSize: 10 }}
          series={TOP_PRODUCT_SERIES}
          rounded
        />
      ) : (
        <div className="flex h-48 items-center justify-center text-gray-400">Aucune donnée produit</div>
      )}
    </Panel>
  );
}

function LeaderTile({ leader }: { leader: MarketLeader }) {
  const record = recordOf<MarketLeader>(leader);
  const name = textOf(record.name);
  return (
    <div className="flex min-w-0 flex-col items-center gap-1 rounded-xl bg-gray-50 p-3 text-center">
      <span
        className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full text-sm font-bold text-white"
        style={{ background: "linear-gradient(to bottom right, #334155, #1e293b)" }}
      >
        {initialsOf(name) || "?"}
      </span>
      <p dir="auto" className="w-full truncate text-sm font-medium text-gray-900">{name}</p>
      <p className="text-xs text-gray-500">{listOf(record.markets).length} marchés</p>
      <RateBadge rate={toNumber(recordOf<NonNullable<MarketLeader["total"]>>(record.total).completion_rate)} />
    </div>
  );
}

function TopVendorsPanel({ report }: { report: ReportDocument }) {
  const setActiveTab = useAppStore((s) => s.setActiveTab);
  const vendors = listOf(rankingsOf(report).top_vendors_combined).slice(0, 5);
  return (
    <Panel
      title={
        <>
          <Award className="h-5 w-5" style={{ color: PALETTE.yellow.mid }} />
          Top Vendeurs
        </>
      }
      action={<SeeAll label="Analytics " onClick={() => setActiveTab("analytics")} />}
    >
      {vendors.length > 0 ? (
        <ol className="space-y-2">
          {vendors.map((item, i) => {
            const vendor = recordOf<RankedVendor>(item);
            return (
              <RankedVendorRow key={i} vendor={vendor} position={i + 1} medalSize={32}>
                <div className="text-right">
                  <p className="font-bold" style={{ color: PALETTE.purple.deep }}>
                    {formatFixed(vendor.combined_score)}
                  </p>
                  <p className="text-xs text-gray-500">score</p>
                </div>
              </RankedVendorRow>
            );
          })}
        </ol>
      ) : (
        <p className="py-8 text-center text-gray-400">Aucun classement</p>
      )}
    </Panel>
  );
}

export function DashboardView() {
  const currentReport = useAppStore((s) => s.currentReport);
  const navigateToVendorsWithFilter = useAppStore((s) => s.navigateToVendorsWithFilter);
  const setActiveTab = useAppStore((s) => s.setActiveTab);
  if (!currentReport) {
    return <NoReport view="DashboardView" icon={Store} title="Aucun rapport" line="Synchronisez les données pour commencer" />;
  }
  const report = recordOf<ReportDocument>(currentReport);
  const summary = summaryOf(report);
  const leaders = listOf<MarketLeader>(report.market_leaders).slice(0, 6);

  return (
    <div data-view="DashboardView" className="space-y-6">
      {/* The tab's title for those who hear the page; the panels' titles follow it. */}
      <h2 className="sr-only">Tableau de bord</h2>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-5">
        <KpiCard
          label="Total Vendeurs"
          value={toNumber(summary.managed_vendors_count)}
          subLabel={`${formatPlain(summary.total_markets)} marchés`}
          gradient={["#3b82f6", "#2563eb"]}
          icon={Users}
          onClick={() => navigateToVendorsWithFilter("all")}
        />
        <KpiCard
          label="Complets"
          value={toNumber(summary.complete_vendors_count)}
          subLabel="3/3 périodes"
          gradient={["#10b981", "#059669"]}
          icon={CircleCheck}
          onClick={() => navigateToVendorsWithFilter("complete")}
        />
        <KpiCard
          label="Incomplets"
          value={toNumber(summary.incomplete_vendors_count)}
          subLabel="À compléter"
          gradient={["#f97316", "#ea580c"]}
          icon={TriangleAlert}
          onClick={() => navigateToVendorsWithFilter("incomplete")}
        />
        <KpiCard
          label="Sans Note"
          value={toNumber(summary.no_note_vendors_count)}
          subLabel="À vérifier"
          gradient={["#6b7280", "#4b5563"]}
          icon={UserX}
          onClick={() => navigateToVendorsWithFilter("no_note")}
        />
        <KpiCard
          label="Total Vendu"
          value={toNumber(summary.total_quantity_sold)}
          subLabel="Unités"
          gradient={["#a855f7", "#9333ea"]}
          icon={Package}
          onClick={() => setActiveTab("products")}
        />
      </div>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <CompletionPanel report={report} />
        <ScorePanel report={report} />
        <TopProductsPanel report={report} />
      </div>

      <Panel title="Top Marchés" action={<SeeAll onClick={() => setActiveTab("markets")} />}>
        <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-4">
          {topMarkets(report.markets).map((market, i) => (
            <MarketCard key={i} market={market} compact />
          ))}
        </div>
      </Panel>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <Panel
          title={`Chefs de Marché (${formatPlain(summary.total_market_leaders)})`}
          action={<SeeAll onClick={() => setActiveTab("leaders")} />}
        >
          <div className="grid grid-cols-2 gap-3 md:grid-cols-3">
            {leaders.map((leader, i) => (
              <LeaderTile key={i} leader={leader} />
            ))}
          </div>
        </Panel>
        <TopVendorsPanel report={report} />
      </div>
    </div>
  );
}
