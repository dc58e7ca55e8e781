import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { acrossValueScale, barPath, lineDirection, thinTicks, tickLabelRoom, tickText, valueAxisWidth, valueScale, wrapLines } from "./axis";
import { BarChart, type BarChartProps, type BarSeries } from "./BarChart";
import { ChartFrame } from "./ChartFrame";
import { DonutChart, sliceAngles } from "./DonutChart";
import type { ChartTooltipProps } from "./tooltip";

const ROWS = [
  { name: "Riz", qty: 30, rate: 80 },
  { name: "Huile", qty: 0, rate: 40 },
  { name: "Sucre en poudre", qty: 12, rate: 100 },
];
const QTY: BarSeries[] = [{ key: "qty", color: "#8b5cf6" }];

const bars = (container: Element) => [...container.querySelectorAll("[data-bar]")];
const texts = (container: Element, selector: string) => [...container.querySelectorAll(selector)].map((e) => e.textContent);

describe("BarChart", () => {
  it.each(["horizontal", "vertical"] as const)("draws one %s bar per row, a zero too, and names every category", (direction) => {
    const { container } = render(
      <BarChart width={400} height={200} rows={ROWS} categoryKey="name" series={QTY} direction={direction} categoryAxis={{ size: 90, fontSize: 9 }} />,
    );
    expect(bars(container)).toHaveLength(3);
    expect(bars(container).map((bar) => bar.closest("g")!.getAttribute("fill"))).toEqual(["#8b5cf6", "#8b5cf6", "#8b5cf6"]);
    const labels = [...container.querySelectorAll("[data-label]")].map((g) => texts(g, "text").join(" "));
    expect(labels).toEqual(["Riz", "Huile", "Sucre en poudre"]);
    // The free value axis starts at 0 and reaches past the largest value.
    const ticks = texts(container, "text").filter((t) => /^\d+$/.test(t ?? "")).map(Number);
    expect(ticks[0]).toBe(0);
    expect(Math.max(...ticks)).toBeGreaterThanOrEqual(30);
  });

  it("longer values draw longer bars, on the left and the right axis each", () => {
    const { container } = render(
      <BarChart
        width={600}
        height={300}
        rows={ROWS}
        categoryKey="name"
        direction="vertical"
        series={[
          { key: "qty", color: "#8b5cf6" },
          { key: "rate", color: "#3b82f6", axis: "right" },
        ]}
        categoryAxis={{ size: 80, fontSize: 8, slanted: true }}
        rightAxis={{ domain: [0, 100] }}
      />,
    );
    const heights = bars(container).map((bar) => heightOf(bar.getAttribute("d")!));
    const [riz, huile, sucre, rizRate, huileRate, sucreRate] = heights;
    expect(riz).toBeGreaterThan(sucre);
    expect(huile).toBe(0);
    expect(sucreRate).toBeGreaterThan(rizRate);
    expect(rizRate / sucreRate).toBeCloseTo(0.8);
    expect(huileRate / sucreRate).toBeCloseTo(0.4);
    // The right axis is fixed from 0 to 100 in five ticks.
    expect(texts(container, "text[text-anchor=start]")).toEqual(["0", "25", "50", "75", "100"]);
    // Category labels turned 45 degrees back, anchored at their end.
    const rizLabel = [...container.querySelectorAll("text")].find((t) => t.textContent === "Riz")!;
    expect(rizLabel.getAttribute("transform")).toMatch(/^rotate\(-45 /);
    expect(rizLabel.getAttribute("text-anchor")).toBe("end");
  });

  it("shows the tooltip of the category under the pointer and the legend in the series' order", () => {
    const series: BarSeries[] = [
      { key: "rate", name: "Visibilité %", color: "#3b82f6" },
      { key: "qty", name: "Quantité vendue", color: "#8b5cf6" },
    ];
    const { container } = render(
      <BarChart width={500} height={300} rows={ROWS} categoryKey="name" direction="vertical" series={series} categoryAxis={{ size: 80, fontSize: 8 }} legend={{ gap: 10 }} />,
    );
    expect(bars(container)).toHaveLength(6);
    const legend = container.querySelector("[data-legend]")!;
    expect([...legend.querySelectorAll("li")].map((item) => [item.textContent, item.style.color])).toEqual([
      ["Visibilité %", "rgb(59, 130, 246)"],
      ["Quantité vendue", "rgb(139, 92, 246)"],
    ]);

    const bands = container.querySelectorAll("[data-band]");
    fireEvent.mouseMove(bands[2], { clientX: 300, clientY: 100 });
    const tooltip = container.querySelector("[data-tooltip]")!;
    expect(texts(tooltip, "p")).toEqual(["Sucre en poudre", "Visibilité % : 100", "Quantité vendue : 12"]);
    expect(screen.getByText("Quantité vendue : 12")).toHaveStyle({ color: "#8b5cf6" });
    fireEvent.mouseLeave(container.querySelector("svg")!);
    expect(container.querySelector("[data-tooltip]")).toBeNull();
  });

  it("hands a tooltip of its own the hovered row and every series", () => {
    let seen: ChartTooltipProps | null = null;
    const tooltip = (props: ChartTooltipProps) => {
      seen = props;
      return <p>own</p>;
    };
    const { container } = render(
      <BarChart width={400} height={200} rows={ROWS} categoryKey="name" direction="horizontal" series={QTY} categoryAxis={{ size: 90, fontSize: 9 }} tooltip={tooltip} />,
    );
    fireEvent.mouseEnter(container.querySelectorAll("[data-band]")[0], { clientX: 50, clientY: 20 });
    expect(screen.getByText("own")).toBeInTheDocument();
    expect(seen).toEqual({
      active: true,
      label: "Riz",
      payload: [{ name: "qty", value: 30, color: "#8b5cf6", dataKey: "qty", payload: ROWS[0] }],
    });
  });
});

describe("BarChart at every size and with any data", () => {
  // The widths the page's charts have, from the narrowest card of a 1024 px
  // window (the dashboard's, 171 px) to the widest of a 1400 px one.
  const WIDTHS = [171, 200, 250, 294, 297, 400, 482, 662, 1038];
  // The typeface's real advances: 0.575 em a digit, a minus sign as wide.
  const labelWidth = (text: string, fontSize: number) => text.length * fontSize * 0.575;
  // Each chart, and the width from which its value axis shows at least two labels (at 10 px a label
  // of a trillion takes 87 px, so that under horizontal bars in 294 px only the far end is labelled).
  const CHARTS: [string, Omit<Parameters<typeof BarChart<Record<string, unknown>>>[0], "width">, number?][] = [
    [
      "top products (quantities to 6000)",
      { height: 200, rows: [5800, 4100, 2500, 900, 300].map((qty, i) => ({ name: `P${i}`, qty })), categoryKey: "name", series: QTY, direction: "horizontal", categoryAxis: { size: 90, fontSize: 9 }, valueAxis: { fontSize: 10 } },
    ],
    [
      "sales in millions",
      { height: 350, rows: [1_234_567, 654_321, 12].map((qty, i) => ({ name: `P${i}`, qty })), categoryKey: "name", series: QTY, direction: "horizontal", categoryAxis: { size: 100, fontSize: 9 }, valueAxis: { fontSize: 10 } },
    ],
    [
      "scores on a fixed axis",
      { height: 300, rows: [{ name: "A", qty: 80 }], categoryKey: "name", series: QTY, direction: "horizontal", categoryAxis: { size: 100, fontSize: 10 }, valueAxis: { domain: [0, 100], fontSize: 10 } },
    ],
    [
      "negative and positive quantities",
      { height: 200, rows: [{ name: "A", qty: -12_500 }, { name: "B", qty: 48_000 }], categoryKey: "name", series: QTY, direction: "horizontal", categoryAxis: { size: 90, fontSize: 9 }, valueAxis: { fontSize: 10 } },
    ],
    [
      "vertical bars on two axes",
      {
        height: 200,
        rows: [{ name: "A", qty: 99_000, rate: 40 }],
        categoryKey: "name",
        series: [{ key: "qty", color: "#8b5cf6" }, { key: "rate", color: "#3b82f6", axis: "right" }],
        direction: "vertical",
        categoryAxis: { size: 100, fontSize: 9, slanted: true },
        rightAxis: { domain: [0, 100] },
      },
    ],
    [
      "quantities to a trillion beside vertical bars",
      {
        height: 400,
        rows: [990_000_000_000, 400_000_000_000, 12].map((qty, i) => ({ name: `P${i}`, qty, rate: 40 })),
        categoryKey: "name",
        series: [{ key: "qty", color: "#8b5cf6" }, { key: "rate", color: "#3b82f6", axis: "right" }],
        direction: "vertical",
        categoryAxis: { size: 100, fontSize: 9, slanted: true },
        rightAxis: { domain: [0, 100] },
      },
    ],
    [
      "returns to a trillion beside vertical bars",
      { height: 350, rows: [{ name: "A", qty: -1_000_000_000_000 }, { name: "B", qty: 30_000_000 }], categoryKey: "name", series: QTY, direction: "vertical", categoryAxis: { size: 80, fontSize: 8, slanted: true } },
    ],
    [
      "sales and returns to a trillion under horizontal bars",
      { height: 350, rows: [{ name: "A", qty: -310_000_000_000 }, { name: "B", qty: 990_000_000_000 }], categoryKey: "name", series: QTY, direction: "horizontal", categoryAxis: { size: 100, fontSize: 9 }, valueAxis: { fontSize: 10 } },
      400,
    ],
  ];

  it.each(CHARTS)("%s: tick labels keep apart and inside the chart's box, and the axis keeps its reach", (_, props, twoLabels = 294) => {
    for (const width of WIDTHS) {
      const { container, unmount } = render(<BarChart {...props} width={width} />);
      const ticks = [...container.querySelectorAll("[data-tick]")];
      expect(ticks.length).toBeGreaterThan(0);
      for (const anchor of ["middle", "end", "start"]) {
        const axis = ticks.filter((t) => t.getAttribute("text-anchor") === anchor);
        if (axis.length === 0) continue;
        const where = `${width} px: labels ${axis.map((t) => t.textContent).join(",")}`;
        const fontSize = Number(axis[0].getAttribute("font-size"));
        // Labels side by side under horizontal bars, stacked beside vertical ones.
        const boxes = axis
          .map((t) =>
            anchor === "middle"
              ? [Number(t.getAttribute("x")), labelWidth(t.textContent!, fontSize)]
              : [Number(t.getAttribute("y")), fontSize * 1.2],
          )
          .map(([at, size]) => [at - size / 2, at + size / 2])
          .sort((a, b) => a[0] - b[0]);
        for (let i = 1; i < boxes.length; i++) {
          expect(boxes[i][0], where).toBeGreaterThanOrEqual(boxes[i - 1][1] + 2);
        }
        // Each label, as wide as drawn, lies inside the chart's box; one beside vertical bars reaches
        // the typeface's ascent (0.97 em) above its baseline, 0.355 em below its tick.
        for (const t of axis) {
          const x = Number(t.getAttribute("x"));
          const w = labelWidth(t.textContent!, fontSize);
          const [from, to] = anchor === "middle" ? [x - w / 2, x + w / 2] : anchor === "end" ? [x - w, x] : [x, x + w];
          expect(from, where).toBeGreaterThanOrEqual(0);
          expect(to, where).toBeLessThanOrEqual(width);
          if (anchor !== "middle") expect(Number(t.getAttribute("y")) - (0.97 - 0.355) * fontSize, where).toBeGreaterThanOrEqual(0);
        }
        // The far end keeps its label, at the axis's end: the right end under horizontal bars, the top beside vertical ones.
        const far = anchor === "middle" ? Math.max(...boxes.map(([a, b]) => (a + b) / 2)) : Math.min(...boxes.map(([a, b]) => (a + b) / 2));
        const axisLines = [...container.querySelectorAll("line")].filter((l) => l.getAttribute("stroke") === "#666666");
        const along = axisLines.find((l) => (l.getAttribute(anchor === "middle" ? "y1" : "x1") === l.getAttribute(anchor === "middle" ? "y2" : "x2")))!;
        expect(far).toBeCloseTo(Number(along.getAttribute(anchor === "middle" ? "x2" : "y1")));
        if (width >= twoLabels) expect(axis.length, where).toBeGreaterThanOrEqual(2);
      }
      unmount();
    }
  });

  it("cuts a long label beside its bar to two lines and gives its whole name as its title", () => {
    const rows = [
      { name: "Riz", fullName: "Riz" },
      { name: "Huile végétale raffinée enrichie en vitamines A et D", fullName: "Huile végétale raffinée enrichie en vitamines A et D" },
      { name: "Concentrédetomatesuperieur", fullName: "Concentrédetomatesuperieur 400 g" },
    ].map((row, i) => ({ ...row, qty: 10 * (i + 1) }));
    const { container } = render(
      <BarChart width={400} height={200} rows={rows} categoryKey="name" titleKey="fullName" series={QTY} direction="horizontal" categoryAxis={{ size: 90, fontSize: 9 }} />,
    );
    const labels = [...container.querySelectorAll("[data-label]")];
    // A text element per line (the engine would order the lines of one element as one paragraph).
    expect(labels.map((g) => texts(g, "text"))).toEqual([
      ["Riz"],
      ["Huile végétale", "raffinée enrichi…"],
      ["Concentrédeto…"],
    ]);
    expect(labels.map((g) => g.querySelector("title")!.textContent)).toEqual(rows.map((row) => row.fullName));
    // The tooltip names the whole category.
    fireEvent.mouseMove(container.querySelectorAll("[data-band]")[1], { clientX: 300, clientY: 100 });
    expect(container.querySelector("[data-tooltip] p")).toHaveTextContent(rows[1].name);
  });

  it.each<[string, Pick<BarChartProps<object>, "direction" | "categoryAxis">, string]>([
    ["beside horizontal bars", { direction: "horizontal", categoryAxis: { size: 90, fontSize: 9 } }, "end"],
    ["slanted under vertical bars", { direction: "vertical", categoryAxis: { size: 80, fontSize: 8, slanted: true } }, "end"],
    ["straight under vertical bars", { direction: "vertical", categoryAxis: { size: 30, fontSize: 9 } }, "middle"],
  ])("lays out a name read right to left %s in that direction, its text free of direction marks", (_, axis, latinAnchor) => {
    const rows = [
      { name: "عبد الرحمن 佐々木", qty: 3 },
      { name: "Riz", qty: 2 },
    ];
    const { container } = render(<BarChart width={400} height={300} rows={rows} categoryKey="name" series={QTY} {...axis} />);
    const [arabic, latin] = [...container.querySelectorAll("[data-label]")].map((g) => [...g.querySelectorAll("text")]);
    const rightToLeftAnchor = latinAnchor === "end" ? "start" : "middle";
    // The lines hold the name, or its start as written and an ellipsis.
    const shown = arabic.map((line) => line.textContent).join(" ");
    expect(shown).not.toMatch(/[\u200e\u200f\u061c\u202a-\u202e\u2066-\u2069]/);
    expect("عبد الرحمن 佐々木".startsWith(shown.replace(/…$/, ""))).toBe(true);
    for (const line of arabic) expect([line.getAttribute("direction"), line.getAttribute("text-anchor")]).toEqual(["rtl", rightToLeftAnchor]);
    expect(latin.map((line) => [line.textContent, line.getAttribute("direction"), line.getAttribute("text-anchor")])).toEqual([["Riz", null, latinAnchor]]);
  });

  it("cuts a slanted label to the axis's height, its whole name in its title", () => {
    const name = "Boîte de sardines à l'huile d'olive extra vierge";
    const { container } = render(
      <BarChart width={400} height={300} rows={[{ name, qty: 3 }]} categoryKey="name" series={QTY} direction="vertical" categoryAxis={{ size: 80, fontSize: 8, slanted: true }} />,
    );
    const label = container.querySelector("[data-label]")!;
    const shown = label.querySelector("text")!.textContent!;
    expect(shown.endsWith("…")).toBe(true);
    // At 45 degrees a line of text runs down the axis by its length and its height over the square root of 2.
    expect((labelWidth(shown, 8) + 8) / Math.SQRT2).toBeLessThanOrEqual(80 - 8);
    expect(label.querySelector("title")!.textContent).toBe(name);
  });

  it("reserves every line the legend takes", () => {
    const series: BarSeries[] = [
      { key: "qty", name: "Visibilité %", color: "#3b82f6" },
      { key: "rate", name: "Disponibilité %", color: "#10b981" },
    ];
    const props = { width: 294, height: 350, rows: ROWS, categoryKey: "name" as const, direction: "vertical" as const, series, categoryAxis: { size: 80, fontSize: 8, slanted: true }, legend: { gap: 10 } };
    // Under test nothing is laid out: the chart reserves one line and its gap.
    const { container, unmount } = render(<BarChart {...props} />);
    expect(container.querySelector("svg")).toHaveAttribute("height", String(350 - 10 - 24));
    unmount();
    // A legend wrapped onto two lines, 10 + 2 x 20 px high with its gap.
    const measure = vi.spyOn(HTMLUListElement.prototype, "getBoundingClientRect").mockReturnValue({ height: 50 } as DOMRect);
    const wrapped = render(<BarChart {...props} />);
    expect(wrapped.container.querySelector("svg")).toHaveAttribute("height", String(350 - 50));
    measure.mockRestore();
  });

  it("draws a value outside a fixed axis to the axis's end and keeps the value in the tooltip", () => {
    const rows = [
      { name: "Trop", qty: 150 },
      { name: "Négatif", qty: -20 },
      { name: "Plein", qty: 100 },
    ];
    const { container } = render(
      <BarChart width={400} height={200} rows={rows} categoryKey="name" series={QTY} direction="horizontal" categoryAxis={{ size: 90, fontSize: 9 }} valueAxis={{ domain: [0, 100] }} />,
    );
    const [over, under, full] = bars(container).map((bar) => bar.getAttribute("d")!);
    const widthOf = (d: string) => {
      const [, x0, x1] = /^M([\d.-]+),[\d.-]+H([\d.-]+)/.exec(d)!;
      return Number(x1) - Number(x0);
    };
    expect(widthOf(over)).toBeCloseTo(widthOf(full));
    expect(widthOf(under)).toBe(0);
    fireEvent.mouseMove(container.querySelectorAll("[data-band]")[0], { clientX: 300, clientY: 20 });
    expect(screen.getByText("qty : 150")).toBeInTheDocument();
  });
});

// The height of a square-cornered bar from its outline (M x,top H … V bottom …).
function heightOf(d: string): number {
  const [, top, bottom] = /^M[\d.-]+,([\d.-]+)H[\d.-]+V([\d.-]+)/.exec(d)!;
  return Number(bottom) - Number(top);
}

describe("bar outlines", () => {
  it.each<[string, [number, number, number, number], RegExp]>([
    ["square corners", [0, 0, 0, 0], /^M10,20H50V30H10V20Z$/],
    ["far corners of a horizontal bar", [0, 4, 4, 0], /^M10,20H46A4,4 0 0 1 50,24V26A4,4 0 0 1 46,30H10V20Z$/],
  ])("%s", (_, radii, outline) => {
    expect(barPath(10, 20, 40, 10, radii)).toMatch(outline);
  });

  it("cuts the radius to half the bar and draws an empty bar as a flat outline", () => {
    expect(barPath(0, 0, 4, 10, [4, 4, 0, 0])).toContain("A2,2");
    expect(barPath(0, 0, 0, 10, [4, 4, 0, 0])).not.toContain("NaN");
  });
});

const FAMILY = "\u{1f468}\u200d\u{1f469}\u200d\u{1f467}\u200d\u{1f466}";

describe("axis helpers", () => {
  it.each<[number[], [number, number] | undefined, number[]]>([
    [[30, 0, 12], undefined, [0, 5, 10, 15, 20, 25, 30]],
    // Counts are whole: with no data too.
    [[0, 0], undefined, [0, 1]],
    [[3, 1], undefined, [0, 1, 2, 3]],
    [[2.5, 0.5], undefined, [0, 0.5, 1, 1.5, 2, 2.5]],
    [[250], [0, 100], [0, 25, 50, 75, 100]],
  ])("ticks of %j with domain %j", (values, domain, ticks) => {
    expect(valueScale(values, [0, 100], domain).ticks).toEqual(ticks);
  });

  // An axis 250 px long, labels at 10 px.
  it.each<[string, number[], string[]]>([
    ["below a millionth", [5e-7], ["0", "1e-7", "2e-7", "3e-7", "4e-7", "5e-7"]],
    ["near the largest number", [1.7e308], ["0", "1.7e+308"]],
    ["of a span past the largest number", [-1.7e308, 1.7e308], ["-5e+307", "0", "5e+307"]],
    ["not finite", [Infinity, -Infinity, NaN, 12], ["0", "2", "4", "6", "8", "10", "12"]],
  ])("ticks of values %s read as distinct, finite numbers, the far end labelled", (_, values, texts) => {
    const { scale, ticks } = valueScale(values, [0, 250], undefined, tickLabelRoom(true, 10));
    expect(ticks.map(tickText)).toEqual(texts);
    expect(scale.domain()[1]).toBe(ticks[ticks.length - 1]);
    expect(ticks.map((tick) => scale(tick)).every(Number.isFinite)).toBe(true);
  });

  it("finds a step that fits where the intervals are a prime number, keeping the far end and even spacing", () => {
    // 0 to 1400000 by 200000 is seven intervals: at 250 px their eight labels do not fit.
    expect(valueScale([1_350_000], [0, 1000], undefined, tickLabelRoom(true, 10)).ticks).toHaveLength(8);
    const { scale, ticks } = valueScale([1_350_000], [0, 250], undefined, tickLabelRoom(true, 10));
    expect(ticks).toEqual([0, 500_000, 1_000_000, 1_500_000]);
    expect(scale.domain()).toEqual([0, 1_500_000]);
    // Of as many labels, the step that divides the domain keeps it: six intervals of 1000 shown by 3000, not by 5000 to 10000.
    expect(valueScale([5800], [0, 90], undefined, tickLabelRoom(true, 10)).ticks).toEqual([0, 3000, 6000]);
  });

  // An axis along the bottom from 95 to 395 px in a box 400 px wide, labels at 10 px (a digit
  // estimated at 6.7 px): the plot keeps its left end and gives up on the right what the last
  // label would overhang the box.
  it.each<[string, number[], [number, number] | undefined, boolean]>([
    ["small quantities", [8], undefined, false],
    ["a fixed axis to 100", [80], [0, 100], true],
    ["quantities to a trillion", [990_000_000_000], undefined, true],
    ["returns to a trillion", [-1_000_000_000_000, 30_000_000], undefined, true],
    ["sales and returns to a trillion", [-310_000_000_000, 990_000_000_000], undefined, true],
  ])("ticks along the bottom of %s stay inside the box", (_, values, domain, shrinks) => {
    const { scale, ticks } = acrossValueScale(values, [95, 395], [0, 400], domain, 10);
    const [from, to] = scale.range();
    expect(from).toBe(95);
    expect(to < 395).toBe(shrinks);
    expect(scale(ticks[ticks.length - 1])).toBeCloseTo(to);
    for (const tick of ticks) {
      const half = (tickText(tick).length * 6.7) / 2;
      expect(scale(tick) - half, tickText(tick)).toBeGreaterThanOrEqual(0);
      expect(scale(tick) + half, tickText(tick)).toBeLessThanOrEqual(400);
    }
  });

  it.each<[number[], number, number]>([
    // The usual width holds labels to 100 at 12 px, and five digits at 10 px.
    [[0, 25, 50, 75, 100], 12, 60],
    [[0, 20_000, 40_000], 10, 60],
    // Wider labels widen the axis: 13 digits at 12 px are 104.5 px, a minus sign 7.3 px more.
    [[0, 500_000_000_000, 1_000_000_000_000], 12, 105 + 8],
    [[-1_000_000_000_000, 0], 12, 112 + 8],
  ])("a value axis beside vertical bars with ticks %j at %d px is %d px wide", (ticks, fontSize, width) => {
    expect(valueAxisWidth(ticks, fontSize)).toBe(width);
  });

  // 50 px at 9 px take nine characters a line, 80 px fourteen.
  it.each<[string, number, number, string[], boolean]>([
    ["Riz parfumé 25 kg", 50, Infinity, ["Riz", "parfumé", "25 kg"], false],
    ["Riz", 50, 2, ["Riz"], false],
    ["", 50, 2, [""], false],
    ["Riz parfumé 25 kg", 50, 2, ["Riz", "parfumé…"], true],
    ["Huile de palme raffinée 5 L", 50, 2, ["Huile de", "palme…"], true],
    ["Riz parfumé extra", 50, 2, ["Riz", "parfumé…"], true],
    ["Superconcentrated tomato", 80, 2, ["Superconcentra…", "tomato"], true],
    ["Supérieurssssss tomate pelée en boîte", 50, 2, ["Supérieu…", "tomate…"], true],
    ["Œufs frais", 80, 2, ["Œufs frais"], false],
    // Ideographs take a full em: 13 of them are wider than 80 px.
    ["有机茉莉花香米二十五公斤装", 80, 2, ["有机茉莉花香米…"], true],
    ["北海道産 こしひかり", 80, 2, ["北海道産", "こしひかり"], false],
    // Cuts fall between characters as drawn: a family of four joined by ZWJ, a flag, a letter and its mark.
    [`${FAMILY.repeat(4)}🇨🇮`, 50, 2, [`${FAMILY.repeat(3)}…`], true],
    ["🇨🇮🇨🇮🇨🇮🇨🇮🇨🇮", 50, 2, ["🇨🇮🇨🇮🇨🇮…"], true],
    ["e\u0301".repeat(20), 50, 2, [`${"e\u0301".repeat(7)}…`], true],
  ])("wraps %j in %d px to at most %s lines", (text, width, maxLines, lines, cut) => {
    expect(wrapLines(text, width, 9, maxLines)).toEqual({ lines, cut, rightToLeft: false });
  });

  // A name read right to left is cut as written, with no mark added: its lines are laid out right
  // to left, so that the ellipsis ends them as read. A number first does not change it; a name
  // that starts in a script read left to right reads left to right.
  it.each<[string, string[], boolean, boolean]>([
    ["זית כתית מעולה", ["זית כתית", "מעולה"], false, true],
    ["שמן זית כתית מעולה", ["שמן זית", "כתית…"], true, true],
    ["25 كغ أرز بسمتي", ["25 كغ", "أرز…"], true, true],
    ["عبد الرحمن 佐々木", ["عبد", "الرحم…"], true, true],
    ["Riz زيت du Sud", ["Riz زيت", "du Sud"], false, false],
  ])("wraps %j in its own characters, telling its direction", (text, lines, cut, rightToLeft) => {
    expect(wrapLines(text, 50, 9, 2)).toEqual({ lines, cut, rightToLeft });
  });

  it.each<[boolean, "start" | "middle" | "end", ReturnType<typeof lineDirection>]>([
    [false, "end", { textAnchor: "end" }],
    [false, "middle", { textAnchor: "middle" }],
    // The anchor counts from the start as read: the right end of a line read right to left.
    [true, "end", { direction: "rtl", textAnchor: "start" }],
    [true, "start", { direction: "rtl", textAnchor: "end" }],
    [true, "middle", { direction: "rtl", textAnchor: "middle" }],
  ])("lays out a line read right to left %s, anchored at its %s, with %j", (rightToLeft, anchor, attributes) => {
    expect(lineDirection(rightToLeft, anchor)).toEqual(attributes);
  });

  it("cuts a server's name of any length in one pass", () => {
    expect(wrapLines("a".repeat(1_000_000), 50, 9, 2)).toEqual({ lines: ["aaaaaaa…"], cut: true, rightToLeft: false });
    expect(wrapLines(`${"mot ".repeat(250_000)}fin`, 50, 9, 2)).toEqual({ lines: ["mot mot", "mot mot…"], cut: true, rightToLeft: false });
  });

  // Ticks spread over 100 px whose labels ask for `room` pixels each.
  it.each<[number[], number, number[]]>([
    [[0, 1000, 2000, 3000, 4000, 5000, 6000], 10, [0, 1000, 2000, 3000, 4000, 5000, 6000]],
    [[0, 1000, 2000, 3000, 4000, 5000, 6000], 32, [0, 2000, 4000, 6000]],
    [[0, 1000, 2000, 3000, 4000, 5000, 6000], 40, [0, 3000, 6000]],
    [[0, 1000, 2000, 3000, 4000, 5000, 6000], 90, [0, 6000]],
    [[0, 10, 20, 30, 40, 50], 30, [0, 50]],
    [[0, 25, 50, 75, 100], 120, [100]],
    [[0], 500, [0]],
  ])("thins %j to labels of %d px", (ticks, room, kept) => {
    expect(thinTicks(ticks, 100, () => room)).toEqual(kept);
  });
});

describe("DonutChart", () => {
  const slices = [
    { name: "Excellent", value: 6, color: "#10b981" },
    { name: "Bon", value: 3, color: "#3b82f6" },
    { name: "Faible", value: 3, color: "#ef4444" },
  ];

  it("draws a slice per band, its value beside it, and the default tooltip on a slice", () => {
    const { container } = render(<DonutChart width={300} height={250} slices={slices} innerRadius={60} outerRadius={90} labels />);
    const paths = [...container.querySelectorAll("[data-slice]")];
    expect(paths.map((p) => p.getAttribute("fill"))).toEqual(["#10b981", "#3b82f6", "#ef4444"]);
    expect(texts(container, "text")).toEqual(["6", "3", "3"]);
    expect([...container.querySelectorAll("text")].map((t) => t.getAttribute("fill"))).toEqual(["#10b981", "#3b82f6", "#ef4444"]);

    fireEvent.mouseEnter(paths[1], { clientX: 10, clientY: 10 });
    expect(screen.getByText("Bon : 3")).toHaveStyle({ color: "#3b82f6" });
  });

  it("without labels writes no text", () => {
    const { container } = render(<DonutChart width={300} height={180} slices={slices} innerRadius={45} outerRadius={70} />);
    expect(container.querySelectorAll("[data-slice]")).toHaveLength(3);
    expect(container.querySelectorAll("text")).toHaveLength(0);
  });

  it.each<[number[], { start: number; end: number }[]]>([
    [[6, 3, 3], [{ start: 0, end: 175.5 }, { start: 178.5, end: 266.25 }, { start: 269.25, end: 357 }]],
    // A slice alone takes the whole ring, with no gap to mark where it ends.
    [[5], [{ start: 0, end: 360 }]],
    [[0, 5, 0], [{ start: 0, end: 0 }, { start: 0, end: 360 }, { start: 360, end: 360 }]],
    [[0, 0], [{ start: 0, end: 0 }, { start: 0, end: 0 }]],
    // Values that are not finite have no slice; values whose sum is past the largest number share the ring.
    [[Infinity, 5, NaN], [{ start: 0, end: 0 }, { start: 0, end: 360 }, { start: 360, end: 360 }]],
    [[1.5e308, 1.5e308], [{ start: 0, end: 177 }, { start: 180, end: 357 }]],
  ])("angles of %j leave 3 degrees after each slice", (values, angles) => {
    expect(sliceAngles(values, 3)).toEqual(angles);
  });

  it("draws a ring of the finite values and no label for a value that is not", () => {
    const odd = [
      { name: "Excellent", value: Infinity, color: "#10b981" },
      { name: "Bon", value: 1.5e308, color: "#3b82f6" },
      { name: "Moyen", value: 1.5e308, color: "#f59e0b" },
    ];
    const { container } = render(<DonutChart width={300} height={250} slices={odd} innerRadius={60} outerRadius={90} labels />);
    const outlines = [...container.querySelectorAll("[data-slice]")].map((p) => p.getAttribute("d")!);
    expect(outlines.join(" ")).not.toMatch(/NaN|Infinity/);
    expect(outlines.map((d) => d.includes("A"))).toEqual([false, true, true]);
    expect(texts(container, "text")).toEqual(["1.5e+308", "1.5e+308"]);
  });
});

describe("ChartFrame", () => {
  it("draws its chart at the width of its box, and nothing while it has none", () => {
    const widths: number[] = [];
    const { container } = render(
      <ChartFrame height={200}>
        {(width) => {
          widths.push(width);
          return <svg data-width={width} />;
        }}
      </ChartFrame>,
    );
    // The test setup gives every element a width of 800.
    expect(container.querySelector("[data-chart]")).toHaveStyle({ height: "200px" });
    expect(container.querySelector("svg")).toHaveAttribute("data-width", "800");
    expect(widths.every((w) => w === 800)).toBe(true);
  });
});
