import { act, render } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";

// An engine of its own: a canvas that draws every character 10 px wide at any
// size, and a set of fonts the test loads. The modules read them as they load
// (imported once they are there); the spies and stubs of other files are not
// touched, as each test file has its own globals.
const fonts = Object.assign(new EventTarget(), { status: "loaded" as FontFaceSetLoadStatus });
const measureText = vi.fn((text: string) => ({ width: 10 * [...text].length }));
let charts: typeof import("./index");
let axis: typeof import("./axis");

beforeAll(async () => {
  vi.stubGlobal("CanvasRenderingContext2D", class {});
  Object.defineProperty(document, "fonts", { configurable: true, value: fonts });
  const context = { font: "", measureText } as unknown as CanvasRenderingContext2D;
  HTMLCanvasElement.prototype.getContext = (() => context) as unknown as HTMLCanvasElement["getContext"];
  charts = await import("./index");
  axis = await import("./axis");
});

const label = (container: Element) => container.querySelector("[data-label] text")!.textContent;

describe("labels measured by the engine", () => {
  it("are cut to the engine's widths once the fonts are there", () => {
    // Five characters of 10 px fill 50 px, the ellipsis one of them; the estimate would keep seven.
    expect(axis.wrapLines("abcdefghij", 50, 9, 1).lines).toEqual(["abcd…"]);
    expect(measureText).toHaveBeenCalledWith("abcd…");
  });

  it("while a font loads are estimated, and drawn again with the engine's widths once it has", () => {
    fonts.status = "loading";
    const { container } = render(
      <charts.BarChart
        width={400}
        height={100}
        rows={[{ name: "abcdefghijklmnop", qty: 1 }]}
        categoryKey="name"
        series={[{ key: "qty", color: "#8b5cf6" }]}
        direction="horizontal"
        categoryAxis={{ size: 70, fontSize: 9 }}
      />,
    );
    // 60 px of room: the estimate keeps ten letters (four of them narrow) and the ellipsis.
    expect(label(container)).toBe("abcdefghij…");
    fonts.status = "loaded";
    act(() => {
      fonts.dispatchEvent(new Event("loadingdone"));
    });
    expect(label(container)).toBe("abcde…");
  });

  it("make a value axis beside vertical bars as wide as its widest label as the engine draws it", () => {
    fonts.status = "loaded";
    const { container } = render(
      <charts.BarChart
        width={600}
        height={300}
        rows={[{ name: "a", qty: 990_000_000_000 }]}
        categoryKey="name"
        series={[{ key: "qty", color: "#8b5cf6" }]}
        direction="vertical"
        categoryAxis={{ size: 80, fontSize: 8 }}
      />,
    );
    // "1000000000000" draws 130 px wide: the labels end 8 px left of the axis, 5 + 130 + 8 px in.
    const ticks = [...container.querySelectorAll("[data-tick]")];
    expect(ticks.map((t) => t.textContent)).toContain("1000000000000");
    expect(new Set(ticks.map((t) => t.getAttribute("x")))).toEqual(new Set(["135"]));
  });
});
