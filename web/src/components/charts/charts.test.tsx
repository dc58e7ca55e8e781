import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { barPath, valueScale, wrapLines } from "./axis";
import { BarChart, type BarSeries } from "./BarChart";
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
    const labels = [...container.querySelectorAll("text")]
      .map((t) => [...t.querySelectorAll("tspan")].map((line) => line.textContent).join(" ") || t.textContent)
      .filter((t) => /[a-z]/i.test(t ?? ""));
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

describe("axis helpers", () => {
  it.each<[number[], [number, number] | undefined, number[]]>([
    [[30, 0, 12], undefined, [0, 5, 10, 15, 20, 25, 30]],
    [[0, 0], undefined, [0, 0.2, 0.4, 0.6, 0.8, 1]],
    [[250], [0, 100], [0, 25, 50, 75, 100]],
  ])("ticks of %j with domain %j", (values, domain, ticks) => {
    expect(valueScale(values, [0, 100], domain).ticks).toEqual(ticks);
  });

  it("wraps a label between words within the width", () => {
    expect(wrapLines("Riz parfumé 25 kg", 50, 9)).toEqual(["Riz", "parfumé", "25 kg"]);
    expect(wrapLines("Riz", 50, 9)).toEqual(["Riz"]);
    expect(wrapLines("", 50, 9)).toEqual([""]);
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
    [[5], [{ start: 0, end: 357 }]],
    [[0, 0], [{ start: 0, end: 0 }, { start: 0, end: 0 }]],
  ])("angles of %j leave 3 degrees after each slice", (values, angles) => {
    expect(sliceAngles(values, 3)).toEqual(angles);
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
