// Keeping the keyboard focus on a control. A control that disables itself
// (a last page reached, a save under way) or goes (a view left, a section
// that reloads) would drop the focus to the document's body, and the next
// Tab would start again at the page's top: the focus moves instead to the
// nearest control of its group that stays.

import { useCallback, type RefObject } from "react";

const FOCUSABLE = "a[href], button, input, select, textarea, [tabindex]";
const GROUP = "data-focus-group";

function isDisabled(element: HTMLElement): boolean {
  return (element as HTMLButtonElement).disabled === true;
}

/** Focuses `element` when it can take the focus; tells whether it did. */
function tryFocus(element: HTMLElement | null | undefined): boolean {
  if (!element || !element.isConnected || isDisabled(element) || element.tabIndex < 0) return false;
  element.focus();
  return document.activeElement === element;
}

/**
 * The nearest control of `order` around the position `at` that takes the
 * focus: one step after, one step before, two after, and so on.
 */
function focusNearest(order: readonly HTMLElement[], at: number): boolean {
  for (let step = 1; step < order.length; step++) {
    if (tryFocus(order[at + step]) || tryFocus(order[at - step])) return true;
  }
  return false;
}

/**
 * A ref for the element of a group of controls, which it watches: when the
 * control focused in it is disabled or removed while the focus has gone
 * nowhere else, the focus moves to the nearest control of the group that
 * stays (in document order), else to `fallback`, else to the group itself
 * when it takes the focus. Groups nest: an inner group keeps the focus first.
 * Runs on the page's one thread, in the mutation observer's callbacks.
 */
export function useFocusKeeper(fallback?: RefObject<HTMLElement | null>): (group: HTMLElement | null) => (() => void) | void {
  return useCallback((group: HTMLElement | null) => {
    if (!group) return;
    // The control focused last in the group, the group's controls as they
    // were then (the place of a control that has gone), and the innermost
    // group around it.
    let last: HTMLElement | null = null;
    let order: HTMLElement[] = [];
    let owner: Element | null = null;
    group.setAttribute(GROUP, "");
    const onFocusIn = (event: FocusEvent) => {
      last = event.target instanceof HTMLElement ? event.target : null;
      order = Array.from(group.querySelectorAll<HTMLElement>(FOCUSABLE));
      owner = last?.closest(`[${GROUP}]`) ?? null;
    };
    const onFocusOut = (event: FocusEvent) => {
      // The focus went to another control, outside the group: nothing to keep.
      const next = event.relatedTarget;
      if (next instanceof Node && !group.contains(next)) last = null;
    };
    const rescue = (lost: HTMLElement) => {
      // Kept already, or the focus went somewhere else meanwhile.
      if (last !== lost) return;
      const active = document.activeElement;
      if (active && active !== document.body && active !== lost) return;
      last = null;
      const around = lost.isConnected ? Array.from(group.querySelectorAll<HTMLElement>(FOCUSABLE)) : order;
      const at = around.indexOf(lost);
      if (at >= 0 && focusNearest(around, at)) return;
      if (!tryFocus(fallback?.current)) tryFocus(group);
    };
    const keep = () => {
      const lost = last;
      if (!lost || (lost.isConnected && !isDisabled(lost))) return;
      // An inner group that is still there goes first; this one steps in
      // after it, should it find nothing.
      if (owner !== group && owner?.isConnected) queueMicrotask(() => rescue(lost));
      else rescue(lost);
    };
    const observer = new MutationObserver(keep);
    observer.observe(group, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
    group.addEventListener("focusin", onFocusIn);
    group.addEventListener("focusout", onFocusOut);
    return () => {
      observer.disconnect();
      group.removeEventListener("focusin", onFocusIn);
      group.removeEventListener("focusout", onFocusOut);
    };
  }, [fallback]);
}
