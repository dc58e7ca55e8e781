import { useLayoutEffect, useRef, type CSSProperties, type ReactNode } from "react";

// The last content height of each grid's first card, so that a grid shown
// again starts with it instead of the stylesheet's guess.
const lastHeights = new Map<string, number>();

/**
 * The grid of a tab's cards (`skip-offscreen`, neither laid out nor painted
 * while out of sight). An unseen card stands in at the height of the grid's
 * first card, which is on screen when the tab opens: the CSS variable
 * `--card-height` on the grid follows that card's content height, so the
 * scroll bar keeps its length as the cards below first show. `name` tells
 * the grids of different cards apart.
 */
export function CardGrid({ name, children }: { name: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  // Each render: a search or a sort may put another card first.
  useLayoutEffect(() => {
    const grid = ref.current!;
    const first = grid.firstElementChild;
    if (!first) return;
    // Told after layout and before paint: the stand-ins take the height in the same frame.
    const observer = new ResizeObserver(([entry]) => {
      const height = Math.round(entry.contentRect.height);
      if (height <= 0 || height === lastHeights.get(name)) return;
      lastHeights.set(name, height);
      grid.style.setProperty("--card-height", `${height}px`);
    });
    observer.observe(first);
    return () => observer.disconnect();
  });
  const known = lastHeights.get(name);
  const style = known ? ({ "--card-height": `${known}px` } as CSSProperties) : undefined;
  return (
    <div ref={ref} className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3" style={style}>
      {children}
    </div>
  );
}
