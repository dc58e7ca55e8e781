// Deterministic sample report documents: the same period and size always give
// the same document, byte for byte. The data is invented but shaped like real
// months: markets with vendors of every status, market leaders, products,
// rankings and analytics, French names with accents; or, with the "world"
// names, names in many scripts (Chinese, Japanese, Korean, full-width forms,
// emoji with joined families and flags, combining marks, Arabic, Hebrew)
// over the same figures.

import { createHash } from "node:crypto";

export const PERIOD_KEYS = ["1-10", "11-20", "21-fin"];

export const MONTH_NAMES = [
  "janvier", "février", "mars", "avril", "mai", "juin",
  "juillet", "août", "septembre", "octobre", "novembre", "décembre",
];

const MARKET_NAMES = [
  "Marché Central", "Marché de Treichville", "Marché d'Adjamé", "Marché Sud", "Marché de Cocody",
  "Marché Sud-Est", "Marché de Yopougon", "Marché Gouro", "Marché de Koumassi", "Marché d'Abobo",
  "Marché de Marcory", "Marché Saint-Michel", "Marché de la Gare", "Marché Élysée", "Marché des Pêcheurs",
  "Marché de Bingerville", "Marché de Port-Bouët", "Marché Forêt", "Marché de l'Étoile", "Marché du Plateau",
];

const FIRST_NAMES = [
  "Aïcha", "Jean-Baptiste", "Éloïse", "Adama", "Fatoumata", "François", "Mariam", "Koffi", "Hélène",
  "Ibrahim", "Awa", "Sébastien", "Chloé", "Moussa", "Béatrice", "Yao", "Aminata", "Jérôme", "Salimata",
  "Noël", "Clémence", "Seydou", "Inès", "Théodore",
];

const LAST_NAMES = [
  "Koné", "Traoré", "Diallo", "Ouédraogo", "Coulibaly", "N'Guessan", "Kouassi", "Bamba", "Touré",
  "Ndiaye", "Sangaré", "Yéo", "Dembélé", "Konaté", "Gbagbo", "Lefèvre", "Kaboré", "Doumbia", "Zoungrana",
  "Camara",
];

const LEADER_NAMES = [
  ["Koffi", "Yao"], ["Aminata", "Touré"], ["Jean-Marc", "Kouassi"], ["Éric", "N'Guessan"],
  ["Marie Claire", "Ndiaye"], ["Sékou", "Bamba"], ["Hélène", "Ouattara"], ["Zoé", "Kaboré"],
];

const PRODUCTS = [
  "Huile de palme raffinée", "Riz parfumé 25 kg", "Sucre en morceaux", "Lait concentré sucré",
  "Café moulu", "Thé vert à la menthe", "Farine de blé", "Pâtes alimentaires", "Savon de Marseille",
  "Eau minérale 1,5 L", "Bouillon cube", "Sardines à l'huile", "Tomate concentrée", "Biscuits secs",
];

// The "world" names. Combining marks are written out (NFD) so that they stay
// marks; each list mixes short and long names, in each script.
const WORLD = {
  markets: [
    "北京朝阳农贸市场", "سوق الحميدية", "Marché 🇨🇮 d'Adjamé", "שוק הכרמל", "築地場外市場",
    "서울 남대문시장", "Chợ Be\u0302\u0301n Tha\u0300nh", "Рынок Привоз", "Marché Central", "广州白云区江高镇农产品批发市场",
    "سوق الذهب الكبير في دبي", "Mercado 🌽🌶️ San Juan", "Ｍａｒｃｈé Ｓｕｄ", "Αγορά Μοδιάνο", "大阪黒門市場",
    "Marché de l'Étoile", "שוק מחנה יהודה בירושלים", "深圳华强北电子市场", "Basar 🕌 Khan el-Khalili", "Marché 👨‍👩‍👧‍👦 familial",
  ],
  first: [
    "王", "李小龙", "محمد", "فاطمة الزهراء", "דוד", "שׂרה", "さくら", "健太郎", "민준", "서연", "Nguye\u0302\u0303n",
    "Aïcha", "Zoë 🌸", "Олександр", "Ελένη", "José", "Kofi 🇬🇭", "Ｔａｒｏ", "Ama\u0301lia", "Øyvind", "Adama", "Jean-Baptiste",
    "عبد الرحمن", "美咲",
  ],
  last: [
    "陈", "欧阳", "الهاشمي", "כהן", "田中", "김", "Tra\u0302\u0300n", "Koné", "Шевченко", "Παπαδόπουλος",
    "N'Guessan 👨‍👩‍👧", "بن عبد الله", "לוי", "佐々木", "박", "Ouédraogo", "司马", "Ndiaye 🇸🇳", "Zoungrana", "Ａｂｅ",
  ],
  leaders: [
    ["王", "秀英"], ["محمد", "الفاسي"], ["דוד", "לוי"], ["さくら", "山本"], ["민준", "이"], ["Koffi", "Yao 🇨🇮"],
    ["Éric", "N'Guessan"], ["Ама\u0301лия", "Петрова"],
  ],
  products: [
    "有机茉莉花香米二十五公斤装", "زيت الزيتون البكر الممتاز من تونس", "北海道産こしひかり新米 5kg", "김치 볶음밥 소스",
    "Riz 🍚🇨🇮 parfumé", "Pack 👨‍👩‍👧‍👦 famille", "שמן זית כתית מעולה", "Cà phê su\u031b\u0303a đá",
    "ＦＵＬＬＷＩＤＴＨ　ＯＩＬ", "Thé vert 🍵 à la menthe", "蜂蜜柚子茶 🍯", "Сахар-рафинад кусковой",
    "Ελαιόλαδο Κρήτης", "Huile de palme raffinée",
  ],
};

/** The name lists of a kind of names ("french" or "world"). */
function namesOf(names) {
  if (names === "world") return WORLD;
  return { markets: MARKET_NAMES, first: FIRST_NAMES, last: LAST_NAMES, leaders: LEADER_NAMES, products: PRODUCTS };
}

/** A small seeded generator (mulberry32). */
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function seedOf(text) {
  return createHash("sha256").update(text).digest().readUInt32LE(0);
}

const round1 = (x) => Math.round(x * 10) / 10;
const pct = (part, whole) => (whole > 0 ? round1((part / whole) * 100) : 0);

function ascii(text) {
  return text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .replace(/[^A-Za-z]+/g, "")
    .toLowerCase();
}

/** Whether products' quantities are scaled: a list of factors other than [1]. */
const scaled = (factors) => !(factors.length === 1 && factors[0] === 1);

/**
 * The generation time of a period's document (UTC, after the month ended);
 * the "world" names, and products' quantities scaled, are another document,
 * generated at another time.
 */
export function generatedAt(year, month, revision = 0, names = "french", productQuantities = [1]) {
  const variant = `${names === "french" ? "" : ` ${names}`}${scaled(productQuantities) ? ` x${productQuantities.join(",")}` : ""}`;
  const rnd = random(seedOf(`generated ${year}-${month}${variant}`));
  const date = new Date(Date.UTC(year, month, 1, 2, Math.floor(rnd() * 60), Math.floor(rnd() * 60)));
  date.setUTCMinutes(date.getUTCMinutes() + 7 * revision);
  return date.toISOString();
}

/** The version text the server gives a period's document. */
export function reportVersion(year, month, revision = 0, names = "french", productQuantities = [1]) {
  return createHash("md5").update(generatedAt(year, month, revision, names, productQuantities), "utf8").digest("hex");
}

/** Writes a period list in one of the three forms the page accepts. */
function periodList(keys, form) {
  if (form === 0) return keys;
  if (form === 1) return JSON.stringify(keys);
  return keys.join(", ");
}

function marketName(list, index) {
  const base = list[index % list.length];
  const round = Math.floor(index / list.length);
  return round === 0 ? base : `${base} ${round + 1}`;
}

function buildVendors(rnd, names, marketIndex, vendorCount, nextId) {
  const quality = 0.6 + rnd() * 0.39; // chance that a period's note arrives
  const vendors = [];
  for (let v = 0; v < vendorCount; v++) {
    const id = nextId();
    const first = names.first[Math.floor(rnd() * names.first.length)];
    const last = names.last[Math.floor(rnd() * names.last.length)];
    const middle = rnd() < 0.08 ? ` ${names.first[Math.floor(rnd() * names.first.length)]}` : "";
    const received = PERIOD_KEYS.filter(() => rnd() < quality);
    const missing = PERIOD_KEYS.filter((key) => !received.includes(key));
    const status = received.length === 3 ? "complete" : received.length === 0 ? "no_note" : "incomplete";
    const qualitative = received.length === 0 ? round1(rnd() * 30) : round1(35 + rnd() * 65);
    const quantity = received.length === 0 ? Math.floor(rnd() * 40) : Math.floor(60 + rnd() * 900 * (received.length / 3));
    const combined = round1(Math.min(100, 0.55 * qualitative + 0.45 * ((received.length / 3) * 100) * (0.7 + rnd() * 0.3)));
    const form = id % 3;

    const vendor = {
      vendor_id: id,
      name: `${first}${middle} ${last}`,
      matricule: id % 29 === 0 ? "" : `MAT-${String(id).padStart(5, "0")}`,
      contact:
        id % 9 === 0
          ? ""
          : `0${[1, 5, 7][id % 3]} ${[0, 1, 2, 3].map(() => String(Math.floor(rnd() * 100)).padStart(2, "0")).join(" ")}`,
      status,
      received_periods: periodList(received, form),
      missing_periods: periodList(missing, form),
      scores: { combined_score: combined, total_quantity_sold: quantity, qualitative_percentage: qualitative },
      rankings: { combined: 0 },
    };
    // A vendor whose status the report leaves out (the page shows it as no note).
    if ((marketIndex === 0 && v === 4) || id % 97 === 0) delete vendor.status;
    vendors.push(vendor);
  }
  return vendors;
}

function statisticsOf(vendors) {
  const managed = vendors.length;
  const complete = vendors.filter((v) => v.status === "complete").length;
  const incomplete = vendors.filter((v) => v.status === "incomplete").length;
  const quantity = vendors.reduce((sum, v) => sum + v.scores.total_quantity_sold, 0);
  const avgScore = managed ? round1(vendors.reduce((sum, v) => sum + v.scores.combined_score, 0) / managed) : 0;
  const periods = {};
  for (const key of PERIOD_KEYS) {
    const noted = vendors.filter((v) => receivedOf(v).includes(key)).length;
    periods[key] = { noted, total: managed };
  }
  return {
    managed_vendors_count: managed,
    complete_vendors_count: complete,
    incomplete_vendors_count: incomplete,
    completion_rate: pct(complete, managed),
    total_quantity_sold: quantity,
    avg_combined_score: avgScore,
    periods,
  };
}

function receivedOf(vendor) {
  const value = vendor.received_periods;
  if (Array.isArray(value)) return value;
  if (value.startsWith("[")) return JSON.parse(value);
  return value.split(",").map((s) => s.trim()).filter(Boolean);
}

/** The month's figures that the next month compares itself with. */
function monthFigures(year, month, size) {
  const doc = buildDocument(year, month, size, 0, "french", [1], false);
  return {
    quantity: doc.global_summary.total_quantity_sold,
    completion: doc.global_summary.completion_rate,
  };
}

function buildDocument(year, month, { markets: marketCount, vendors: vendorCount }, revision, names, productQuantities, withComparison) {
  const list = namesOf(names);
  const rnd = random(seedOf(`report ${year}-${month} ${marketCount}x${vendorCount}`));
  let lastId = 0;
  const nextId = () => ++lastId;

  const markets = [];
  const allVendors = [];
  const marketNameOf = new Map(); // vendor id -> name of its market
  for (let m = 0; m < marketCount; m++) {
    const market = { market_id: 101 + m, market_name: marketName(list.markets, m) };
    const vendors = buildVendors(rnd, list, m, vendorCount, nextId);
    for (const v of vendors) marketNameOf.set(v.vendor_id, market.market_name);
    market.statistics = statisticsOf(vendors);
    market.vendors = vendors;
    markets.push(market);
    allVendors.push(...vendors);
  }

  // Ranks by combined score, best first; vendors without any note get none.
  const ranked = allVendors
    .filter((v) => receivedOf(v).length > 0)
    .sort((a, b) => b.scores.combined_score - a.scores.combined_score || a.vendor_id - b.vendor_id);
  ranked.forEach((v, i) => (v.rankings.combined = i + 1));

  const managed = allVendors.length;
  const complete = allVendors.filter((v) => v.status === "complete").length;
  const incomplete = allVendors.filter((v) => v.status === "incomplete").length;
  const noNote = allVendors.filter((v) => v.status === "no_note").length;
  const noted = allVendors.reduce((sum, v) => sum + receivedOf(v).length, 0);
  const totalQuantity = allVendors.reduce((sum, v) => sum + v.scores.total_quantity_sold, 0);
  const avgScore = managed ? round1(allVendors.reduce((s, v) => s + v.scores.combined_score, 0) / managed) : 0;
  const periods = {};
  for (const key of PERIOD_KEYS) {
    periods[key] = { noted: allVendors.filter((v) => receivedOf(v).includes(key)).length, total: managed };
  }

  const leaderCount = Math.ceil(marketCount / 3);
  const leaders = [];
  for (let l = 0; l < leaderCount; l++) {
    const [first, last] = list.leaders[l % list.leaders.length];
    const round = Math.floor(l / list.leaders.length);
    const name = round === 0 ? `${first} ${last}` : `${first} ${last} ${round + 1}`;
    const own = markets.slice(l * 3, l * 3 + 3);
    const vendors = own.flatMap((m) => m.vendors);
    const stats = statisticsOf(vendors);
    const domain = l % 3 === 1 ? "gmail.com" : "quorvel-marches.fr";
    leaders.push({
      id: l + 1,
      name,
      email: l % 5 === 2 ? "" : `${ascii(first) || "leader"}.${ascii(last) || l + 1}${round ? round + 1 : ""}@${domain}`,
      total: {
        completion_rate: stats.completion_rate,
        managed_vendors_count: stats.managed_vendors_count,
        complete_vendors_count: stats.complete_vendors_count,
        incomplete_vendors_count: stats.incomplete_vendors_count,
      },
      markets: own.map((m) => ({
        market_id: m.market_id,
        market_name: m.market_name,
        statistics: {
          completion_rate: m.statistics.completion_rate,
          managed_vendors_count: m.statistics.managed_vendors_count,
          complete_vendors_count: m.statistics.complete_vendors_count,
          incomplete_vendors_count: m.statistics.incomplete_vendors_count,
          periods: m.statistics.periods,
        },
      })),
    });
  }

  const weights = list.products.map(() => 0.2 + rnd());
  const weightSum = weights.reduce((a, b) => a + b, 0);
  const products = list.products.map((productName, i) => {
    const factor = productQuantities[i % productQuantities.length];
    const quantity = Math.round(Math.round((totalQuantity * weights[i]) / weightSum) * factor);
    const vendorsCount = Math.max(0, Math.round(managed * (0.3 + rnd() * 0.7)));
    return {
      product_id: 1 + i,
      product_name: productName,
      global_stats: {
        total_quantity_sold: quantity,
        visibility_rate: round1(40 + rnd() * 60),
        availability_rate: round1(50 + rnd() * 50),
        conformity_rate: round1(35 + rnd() * 65),
        avg_quantity_per_vendor: vendorsCount ? round1(quantity / vendorsCount) : 0,
        vendors_count: vendorsCount,
      },
    };
  });

  const bands = { excellent: 0, good: 0, average: 0, poor: 0 };
  for (const v of allVendors) {
    const score = v.scores.combined_score;
    if (score > 80) bands.excellent++;
    else if (score >= 60) bands.good++;
    else if (score >= 40) bands.average++;
    else bands.poor++;
  }

  const completionRate = managed ? round1((noted / (3 * managed)) * 100) : 0;
  let comparison = {
    quantity_sold_current: totalQuantity,
    quantity_sold_previous: totalQuantity,
    quantity_growth_percent: 0,
    completion_rate_current: completionRate,
    completion_rate_previous: completionRate,
    completion_change: 0,
  };
  if (withComparison) {
    const size = { markets: marketCount, vendors: vendorCount };
    const previous = month === 1 ? monthFigures(year - 1, 12, size) : monthFigures(year, month - 1, size);
    comparison = {
      quantity_sold_current: totalQuantity,
      quantity_sold_previous: previous.quantity,
      quantity_growth_percent: previous.quantity ? round1(((totalQuantity - previous.quantity) / previous.quantity) * 100) : 0,
      completion_rate_current: completionRate,
      completion_rate_previous: previous.completion,
      completion_change: round1(completionRate - previous.completion),
    };
  }

  const byQuantity = [...products].sort((a, b) => b.global_stats.total_quantity_sold - a.global_stats.total_quantity_sold);
  const vendorEntry = (v, field) => ({
    vendor_id: v.vendor_id,
    name: v.name,
    market_name: marketNameOf.get(v.vendor_id),
    [field]: v.scores[field],
  });
  const topQuantity = [...allVendors]
    .sort((a, b) => b.scores.total_quantity_sold - a.scores.total_quantity_sold || a.vendor_id - b.vendor_id)
    .slice(0, 20);

  return {
    _version: "2.1.0",
    meta: { generated_at: generatedAt(year, month, revision, names, productQuantities), generator: "quorvel report server (stand-in)" },
    metadata: { year, month, month_name: MONTH_NAMES[month - 1] ?? "", period_keys: PERIOD_KEYS },
    global_summary: {
      managed_vendors_count: managed,
      complete_vendors_count: complete,
      incomplete_vendors_count: incomplete,
      no_note_vendors_count: noNote,
      completion_rate: completionRate,
      total_markets: marketCount,
      total_quantity_sold: totalQuantity,
      total_market_leaders: leaderCount,
      avg_combined_score: avgScore,
      periods,
    },
    analytics: { score_distribution: bands, month_over_month: comparison },
    rankings: {
      top_products: byQuantity.slice(0, 10).map((p) => ({
        product_id: p.product_id,
        product_name: p.product_name,
        total_quantity_sold: p.global_stats.total_quantity_sold,
        visibility_rate: p.global_stats.visibility_rate,
      })),
      top_vendors_combined: ranked.slice(0, 20).map((v) => vendorEntry(v, "combined_score")),
      top_vendors_quantity: topQuantity.map((v) => vendorEntry(v, "total_quantity_sold")),
    },
    markets,
    market_leaders: leaders,
    products,
  };
}

/**
 * The sample report of a period. `size` is { markets, vendors } (vendors per
 * market); `revision` moves the generation time, as a republished report;
 * `names` is "french" or "world" (the same figures under names in many
 * scripts); `productQuantities` are factors of the products' quantities
 * sold, in turn (the i-th product's by the factor i modulo their count),
 * rounded: [1] leaves them as they are, [2e8] brings them near a trillion,
 * a negative factor gives returns beyond sales.
 */
export function sampleReport(year, month, size = { markets: 8, vendors: 12 }, revision = 0, names = "french", productQuantities = [1]) {
  return buildDocument(year, month, size, revision, names, productQuantities, true);
}
