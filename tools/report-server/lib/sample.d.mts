// Types of the sample generator, for the page's tests that import it.

export declare const PERIOD_KEYS: string[];
export declare const MONTH_NAMES: string[];
export declare function generatedAt(year: number, month: number, revision?: number): string;
export declare function reportVersion(year: number, month: number, revision?: number): string;
/** The sample report of a period; `size` is { markets, vendors } (vendors per market). */
export declare function sampleReport(
  year: number,
  month: number,
  size?: { markets: number; vendors: number },
  revision?: number,
): Record<string, unknown>;
