"""What a keyboard or screen-reader user meets in the page, read in the real
engine: axe-core's audit of the page as it stands (the npm package of web/,
a development dependency), the controls Tab reaches, whether the focused
control shows its ring in full, and where the focus is."""

import os

from harness import ROOT, check

AXE = os.path.join(ROOT, "web", "node_modules", "axe-core", "axe.min.js")
TAB, SHIFT, ENTER, SPACE, ESCAPE = "\ue004", "\ue008", "\ue007", "\ue00d", "\ue00c"
DOWN, END, HOME = "\ue015", "\ue010", "\ue011"

_axe_source = None


def audit(s, places=()):
    """axe-core's violations of the page as it stands: a list of
    {rule, impact, nodes: [{target, html, impact, contrast, within}]}, where
    `contrast` is, for a colour-contrast node, (text colour, background,
    ratio), and `within` the CSS selectors of `places` that hold the node."""
    global _axe_source
    if not s.execute("return !!window.axe;"):
        if _axe_source is None:
            check(os.path.exists(AXE), f"no {AXE}: run npm ci in web/")
            with open(AXE, encoding="utf-8") as f:
                _axe_source = f.read()
        s.execute(_axe_source + "\nreturn null;")
    return s.execute_async(r"""
const [places, done] = arguments;
axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.map(v => ({
  rule: v.id, impact: v.impact,
  nodes: v.nodes.map(n => {
    const data = (n.any[0] || {}).data || {};
    const element = n.target.length === 1 ? document.querySelector(n.target[0]) : null;
    return {target: n.target.join(' '), html: n.html.slice(0, 160), impact: n.impact,
            contrast: data.fgColor ? [data.fgColor, data.bgColor, data.contrastRatio] : null,
            within: element ? places.filter(p => element.closest(p)) : []};
  })}))), e => done([{rule: 'axe failed: ' + e, impact: 'critical', nodes: []}]));
""", list(places))


def summary(violations):
    """(rule, impact, node count) of each violation."""
    return [(v["rule"], v["impact"], len(v["nodes"])) for v in violations]


# The controls a Tab press can reach, in document order (no positive tabindex
# is used): enabled, shown, not inert.
TABBABLE = r"""
const all = [...document.querySelectorAll(
  'a[href], button, input, select, textarea, summary, [tabindex], [contenteditable=""], [contenteditable=true]')];
window.__tabbable = all.filter(e => e.tabIndex >= 0 && !e.disabled && !e.closest('[inert]') &&
  e.getClientRects().length > 0 && getComputedStyle(e).visibility === 'visible');
return window.__tabbable.map(e => (e.getAttribute('aria-label') || e.innerText || e.tagName)
  .trim().split('\n')[0].slice(0, 40));
"""

# The focused element: its place in the list TABBABLE made, a name, and its
# focus ring: whether one is drawn (an outline or a box shadow) and the
# ancestors whose clipping hides part of it.
FOCUSED = r"""
const e = document.activeElement;
if (!e || e === document.body || e === document.documentElement) return {body: true};
const name = (e.getAttribute('aria-label') || e.innerText || e.tagName).trim().split('\n')[0].slice(0, 40);
const cs = getComputedStyle(e);
const opaque = c => !/^rgba\(.*,\s*0\)$/.test(c) && c !== 'transparent';
let reach = null;  // how far the ring reaches outside the element's box (less than 0: inside it)
if (cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) > 0 && opaque(cs.outlineColor)) {
  reach = parseFloat(cs.outlineOffset) + parseFloat(cs.outlineWidth);
} else if (cs.boxShadow && cs.boxShadow !== 'none') {
  // Each shadow's lengths: x, y, blur, spread; an inset one stays inside.
  for (const shadow of cs.boxShadow.split(/,(?![^(]*\))/)) {
    if (!opaque(shadow.match(/rgba?\([^)]*\)/)?.[0] ?? 'black')) continue;
    const [x = 0, y = 0, blur = 0, spread = 0] = (shadow.match(/-?[\d.]+px/g) || []).map(parseFloat);
    const out = shadow.includes('inset') ? 0 : Math.max(Math.abs(x), Math.abs(y)) + blur + spread;
    if (spread > 0 || blur > 0) reach = Math.max(reach ?? -Infinity, out);
  }
}
const r = e.getBoundingClientRect();
const clipped = [];
if (reach !== null) {
  const ring = [r.left - reach, r.top - reach, r.right + reach, r.bottom + reach];
  const boxes = [['the window', [0, 0, innerWidth, innerHeight], true, true]];
  for (let a = e.parentElement; a && a !== document.documentElement; a = a.parentElement) {
    const s = getComputedStyle(a);
    if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
    const b = a.getBoundingClientRect();
    const left = b.left + a.clientLeft, top = b.top + a.clientTop;
    // A box clips along an axis where it hides what overflows, the ring of an
    // element that fits in it (one that fills it exactly too: its ring drawn
    // outside is lost); one larger than the box shows a part of itself, and
    // its ring along that part.
    boxes.push([a.tagName.toLowerCase() + (a.className ? '.' + String(a.className).split(' ').slice(0, 3).join('.') : ''),
                [left, top, left + a.clientWidth, top + a.clientHeight],
                s.overflowX !== 'visible' && r.width <= a.clientWidth + 0.5,
                s.overflowY !== 'visible' && r.height <= a.clientHeight + 0.5]);
  }
  boxes[0][2] = r.width <= innerWidth;
  boxes[0][3] = r.height <= innerHeight;
  for (const [what, [l, t, rr, bb], x, y] of boxes) {
    if ((x && (ring[0] < l - 0.5 || ring[2] > rr + 0.5)) || (y && (ring[1] < t - 0.5 || ring[3] > bb + 0.5))) clipped.push(what);
  }
}
return {body: false, index: (window.__tabbable || []).indexOf(e), name, ring: reach !== null, clipped,
        tag: e.tagName.toLowerCase()};
"""


def tabbable(s):
    """The names of the controls Tab can reach now, in order (and the page keeps the list)."""
    return s.execute(TABBABLE)


def focused(s):
    return s.execute(FOCUSED)


def check_ring(where, f):
    """The focused control `f` (focused()) shows a ring that nothing clips."""
    check(not f["body"], f"{where}: the focus is on the body")
    check(f["ring"], f"{where}: {f['name']!r} shows no focus ring")
    check(not f["clipped"], f"{where}: the focus ring of {f['name']!r} is clipped by {f['clipped']}")


def blur(s):
    """Takes the focus off whatever has it, so that the next Tab starts at the page's top."""
    s.execute("document.activeElement && document.activeElement.blur(); return null;")


def walk(s, where):
    """Presses Tab from the page's top through every control it can reach:
    each press lands on the next control in order, with its ring shown in full.
    Gives the names of the controls reached."""
    names = tabbable(s)
    blur(s)
    reached = []
    for i, name in enumerate(names):
        s.press(TAB)
        f = focused(s)
        check(not f["body"], f"{where}: Tab number {i + 1} left the focus on the body, "
                             f"after {reached[-3:]}")
        check(f["index"] == i, f"{where}: Tab number {i + 1} reached {f['name']!r} "
                               f"instead of {name!r}")
        check_ring(f"{where}, {name!r}", f)
        reached.append(name)
    return reached
