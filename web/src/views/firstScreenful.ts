// A long list of cards drawn a screenful first. React's creation of many
// cards is most of a tab's time, and the cards below the fold are neither
// laid out nor painted before they come near the view anyway: drawing the
// first screenful in one frame and the rest in the next shows a new list in
// the time of a screenful, not of every card.

import { useEffect, useState } from "react";

const objectKeys = new WeakMap<object, number>();
let nextObjectKey = 1;

/**
 * A key per item that follows the item itself, not its place: the same
 * object keeps its key in every list it is in (a sort moves its card, a
 * search leaves it as it is). Items that are no objects, and an object met
 * again in the same list, are told apart by their place.
 */
export function stableKeys(items: readonly unknown[]): string[] {
  const used = new Set<string>();
  return items.map((item, i) => {
    let key = `#${i}`;
    if (typeof item === "object" && item !== null) {
      let id = objectKeys.get(item);
      if (id === undefined) objectKeys.set(item, (id = nextObjectKey++));
      key = used.has(`o${id}`) ? `o${id}#${i}` : `o${id}`;
    }
    used.add(key);
    return key;
  });
}

/**
 * How many leading items of `keys` to draw at once: as many as hold at most
 * `first` cards that are not drawn yet (`drawn`), so the cards already on
 * screen stay while at most a screenful of new ones is made. Always a
 * leading part of the list, so the cards keep the list's order.
 */
export function firstCount(keys: readonly string[], drawn: ReadonlySet<string>, first: number): number {
  let fresh = 0;
  for (let i = 0; i < keys.length; i++) {
    if (!drawn.has(keys[i]) && ++fresh > first) return i;
  }
  return keys.length;
}

/**
 * The leading part of `items` to draw now: on the first render and each time
 * the list changes (another object: a month, a search, a sort), its first
 * cards that bring at most `first` new ones (see firstCount), then, once that
 * frame is drawn, the whole list. `keys` are the items' stable keys.
 */
export function useFirstScreenful<T>(items: readonly T[], keys: readonly string[], first: number): readonly T[] {
  const [drawn, setDrawn] = useState(() => ({ items, keys, count: Math.min(first, items.length) }));
  let current = drawn;
  if (drawn.items !== items) {
    // Set during render: React draws again at once, before anything is committed.
    const onScreen = new Set(drawn.keys.slice(0, drawn.count));
    current = { items, keys, count: firstCount(keys, onScreen, first) };
    setDrawn(current);
  }
  const whole = current.count >= items.length;
  useEffect(() => {
    if (whole) return;
    // The second frame's callbacks run once the first frame is drawn.
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() =>
        setDrawn((now) => (now.items === items ? { ...now, count: items.length } : now)),
      );
    });
    return () => cancelAnimationFrame(frame);
  }, [items, whole]);
  return whole ? items : items.slice(0, current.count);
}
