// The style framework's reset gives every element, and its ::before and
// ::after, border-box sizing and no spacing:
//
//   *,:after,:before,::backdrop{box-sizing:border-box;border:0 solid;margin:0;padding:0}
//
// A rule that matches the pseudo-elements of every element makes the web
// engine work out a ::before and an ::after style for each element it styles:
// measured in the program, that doubled the style work of a tab (37 ms
// against 19 for the markets tab's 1,267 elements). The page puts no content
// in ::before or ::after, so the reset keeps only the elements themselves.

import type { Plugin } from "vite";

const PSEUDO = /^::?(before|after)$/;

// The selector lists of every rule: the text before each "{" back to the
// previous "{", "}" or ";".
const RULE_START = /(^|[{};])([^{};@]+)\{/g;

/** `css` with ::before and ::after dropped from the lists that also hold `*`. */
export function withoutUniversalPseudoElements(css: string): string {
  return css.replace(RULE_START, (whole, before: string, prelude: string) => {
    const selectors = prelude.split(",").map((s) => s.trim());
    if (!selectors.includes("*") || !selectors.some((s) => PSEUDO.test(s))) return whole;
    return `${before}${selectors.filter((s) => !PSEUDO.test(s)).join(",")}{`;
  });
}

/** True when some rule still matches the ::before or ::after of every element. */
export function hasUniversalPseudoElements(css: string): boolean {
  return [...css.matchAll(RULE_START)].some(([, , prelude]) => {
    const selectors = prelude.split(",").map((s) => s.trim());
    return selectors.includes("*") && selectors.some((s) => PSEUDO.test(s));
  });
}

/** Applies it to the built style sheets. */
export function universalPseudoElements(): Plugin {
  return {
    name: "quorvel-universal-pseudo-elements",
    apply: "build",
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== "asset" || !file.fileName.endsWith(".css")) continue;
        const css = withoutUniversalPseudoElements(String(file.source));
        if (hasUniversalPseudoElements(css)) this.error(`${file.fileName} still styles every ::before or ::after`);
        file.source = css;
      }
    },
  };
}
