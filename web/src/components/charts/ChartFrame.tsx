import { useLayoutEffect, useRef, useState, type ReactNode } from "react";

/**
 * A box of the parent's full width and a fixed height that draws its chart
 * once it knows its width, and again when the width changes. The width is
 * read before the first paint, so a chart appears with its tab.
 */
export function ChartFrame({ height, children }: { height: number; children: (width: number) => ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const element = ref.current!;
    const measure = () => setWidth(element.clientWidth);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <div ref={ref} data-chart="" className="relative w-full" style={{ height }}>
      {width > 0 && children(width)}
    </div>
  );
}
