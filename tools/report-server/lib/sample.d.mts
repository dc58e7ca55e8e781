// Types of the sample generator, for the page's tests that import it.

export declare const PERIOD_KEYS: string[];
export declare const MONTH_NAMES: string[];
export type SampleNames = "french" | "world";
export declare function generatedAt(year: number, month: number, revision?: number, names?: SampleNames, productQuantities?: number[]): string;
export declare function reportVersion(year: number, month: number, revision?: number, names?: SampleNames, productQuantities?: number[]): string;
/**
 * The sample report of a period; `size` is { markets, vendors } (vendors per
 * market); `names` "world" gives the same figures under names in many scripts;
 * `productQuantities` are factors of the products' quantities sold, in turn.
 */
export declare function sampleReport(
  year: number,
  month: number,
  size?: { markets: number; vendors: number },
  revision?: number,
  names?: SampleNames,
  productQuantities?: number[],
): Record<string, unknown>;
