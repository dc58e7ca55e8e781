// The page's charts: plain SVG over d3's scales and shapes.
export { BarChart, PanelBarChart, type BarSeries, type BarChartProps, type ValueAxis } from "./BarChart";
export { ChartFrame } from "./ChartFrame";
export { DonutChart, type DonutSlice } from "./DonutChart";
export { DefaultTooltip, type ChartTooltipProps, type TooltipContent, type TooltipEntry } from "./tooltip";
