import { describe, expect, it } from "vitest";
import { hasUniversalPseudoElements, withoutUniversalPseudoElements } from "./universalPseudo";

describe("the reset of every element", () => {
  it.each([
    ["*,:after,:before,::backdrop{box-sizing:border-box;margin:0}", "*,::backdrop{box-sizing:border-box;margin:0}"],
    ["@layer base{*, ::before, ::after {padding:0}}", "@layer base{*{padding:0}}"],
    // Rules of single elements' pseudo-elements, and lists without "*", stay.
    [".a:before{content:''}.b,:after{color:red}", ".a:before{content:''}.b,:after{color:red}"],
    ["a{color:red}", "a{color:red}"],
  ])("%s", (css, expected) => {
    expect(withoutUniversalPseudoElements(css)).toBe(expected);
    expect(hasUniversalPseudoElements(withoutUniversalPseudoElements(css))).toBe(false);
  });

  it("tells a universal pseudo-element rule", () => {
    expect(hasUniversalPseudoElements("x{}*,::after{margin:0}")).toBe(true);
    expect(hasUniversalPseudoElements("*{margin:0}")).toBe(false);
  });
});
