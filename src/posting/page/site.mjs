// Checks page designs and renders published pages from them. The same module draws the
// local preview and the public site, so a design that passes here looks the same once
// published. It touches no browser global: node imports it as it is.

export const SECOND_STORE_DOMAIN = 'itch.io';

const ALLOWED_TAGS = new Set([
  'main', 'article', 'aside', 'section', 'header', 'footer', 'div', 'h1', 'h2', 'h3', 'h4', 'p', 'span',
  'strong', 'em', 'b', 'i', 'small', 'figure', 'figcaption', 'ul', 'ol', 'li', 'blockquote', 'time', 'mark',
  'code', 'pre', 'br', 'hr',
]);
const VOID_TAGS = new Set(['br', 'hr']);
const MAX_SOURCE = 12000;
const MAX_TOKENS = 800;
const MAX_OPEN = 32;
const MAX_MEDIA = 4;

const MSG_DESIGN = 'ヘッダー色は6桁のHEX、HTMLとCSSは各12,000文字以内です';
const MSG_CSS = 'CSSの外部参照・疑似要素の文字・特殊な規則は使用できません';
const MSG_HTML = 'HTMLを確認してください';
const MSG_CLOSE = '閉じタグが一致しません';
const MSG_TAG = '使用できないタグまたは属性があります。属性は class のみです';
const MSG_PROFILE_SLOTS = '{{name}} {{body}} {{works}} が必要です';
const MSG_WORK_SLOTS = '{{title}} と {{body}} が必要です';
const MSG_MEDIA_SLOTS = '選んだ素材を {{media1}} から順に各1回配置してください';
const MSG_MEDIA_SRC = '素材の参照が不正です';

export function escapeText(s) {
  return String(s).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
}

function length(s) {
  let n = 0;
  for (const _ of s) n++;
  return n;
}

function checkCSS(css) {
  if (/[<>&\\\u0000-\u0008]/.test(css)) return false;
  if (css.includes('/*')) return false;
  for (const m of css.matchAll(/@([A-Za-z0-9_-]*)/g)) {
    const name = m[1].toLowerCase();
    if (name !== 'media' && name !== 'keyframes') return false;
  }
  if (/(url|image|image-set|src|paint|element|expression)\s*\(/i.test(css)) return false;
  if (/(^|[;{])\s*content\s*:/i.test(css)) return false;
  return true;
}

// Checks a design and rebuilds its markup from what the rules accept; throws an Error
// with the first rule that fails.
export function design(site, count, profile) {
  if (!site || typeof site !== 'object' || typeof site.color !== 'string' || !/^#[0-9a-fA-F]{6}$/.test(site.color) ||
      typeof site.html !== 'string' || typeof site.css !== 'string' || length(site.html) > MAX_SOURCE ||
      length(site.css) > MAX_SOURCE) {
    throw new Error(MSG_DESIGN);
  }
  const { html, css, color } = site;
  if (!checkCSS(css)) throw new Error(MSG_CSS);

  const tokens = html.match(/<[^<>]*>|[^<]+/g) || [];
  if (tokens.join('') !== html || tokens.length > MAX_TOKENS) throw new Error(MSG_HTML);

  const open = [];
  let markup = '';
  for (const t of tokens) {
    if (t[0] !== '<') {
      markup += escapeText(t);
      continue;
    }
    const close = /^<\/([a-z0-9]+)\s*>$/.exec(t);
    if (close) {
      if (open.length === 0 || open[open.length - 1] !== close[1]) throw new Error(MSG_CLOSE);
      open.pop();
      markup += `</${close[1]}>`;
      continue;
    }
    const tag = /^<([a-z0-9]+)(?: class="([A-Za-z0-9 _-]{1,100})")?\s*>$/.exec(t);
    if (!tag || !ALLOWED_TAGS.has(tag[1])) throw new Error(MSG_TAG);
    const [, name, cls] = tag;
    const isVoid = VOID_TAGS.has(name);
    if (!isVoid && open.length + 1 >= MAX_OPEN) throw new Error(MSG_TAG);
    markup += cls === undefined ? `<${name}>` : `<${name} class="${cls}">`;
    if (!isVoid) open.push(name);
  }

  const countOf = (p) => markup.split(p).length - 1;
  if (profile) {
    if (open.length || !markup.includes('{{body}}') || !markup.includes('{{name}}') || countOf('{{works}}') !== 1) {
      throw new Error(MSG_PROFILE_SLOTS);
    }
  } else if (open.length || !markup.includes('{{body}}') || !markup.includes('{{title}}')) {
    throw new Error(MSG_WORK_SLOTS);
  }

  const numbers = [...markup.matchAll(/\{\{media([1-9][0-9]*)\}\}/g)].map((m) => Number(m[1])).sort((a, b) => a - b);
  const wanted = Number.isInteger(count) && count > 0 ? count : 0;
  const exact = numbers.length === wanted && numbers.every((n, i) => n === i + 1) && wanted <= MAX_MEDIA;
  const rest = markup.replace(/\{\{(?:title|body|name|works|media[1-4])\}\}/g, '');
  if (!exact || rest.includes('{{')) throw new Error(MSG_MEDIA_SLOTS);

  return { markup, css, color, text: html.replace(/<[^>]*>/g, ' ') };
}

export function storeURL(s) {
  if (typeof s !== 'string' || s.length >= 300) return false;
  const steam = /^https:\/\/store\.steampowered\.com\/app\/[0-9]+(\/[A-Za-z0-9_-]+)?\/?$/i;
  const domain = SECOND_STORE_DOMAIN.replace(/\./g, '\\.');
  const second = new RegExp(`^https://[a-z0-9-]+\\.${domain}/[a-z0-9_-]+/?$`, 'i');
  return steam.test(s) || second.test(s);
}

// The bars' ink: black on light colours, white on dark ones.
export function inkColor(color) {
  const channel = (i) => {
    const x = parseInt(color.slice(1 + 2 * i, 3 + 2 * i), 16) / 255;
    return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
  };
  const l = 0.2126 * channel(0) + 0.7152 * channel(1) + 0.0722 * channel(2);
  return l > 0.179 ? '#000000' : '#ffffff';
}

const MEDIA_NAME = '[A-Za-z0-9_-]+\\.(?:png|mp4)';
const MEDIA_SRC = new RegExp(`^(?:/assets/ugc/${MEDIA_NAME}|/local/[0-9a-f]+/(?:${MEDIA_NAME}|cover\\.webp|embercross\\.webp))$`);

function mediumMarkup(m) {
  const src = m && typeof m.src === 'string' ? m.src : '';
  if (!MEDIA_SRC.test(src)) throw new Error(MSG_MEDIA_SRC);
  const alt = escapeText(m.alt ?? '');
  if (src.endsWith('.mp4')) {
    return `<video src="${escapeText(src)}" controls muted playsinline preload="metadata" aria-label="${alt}"></video>`;
  }
  return `<img src="${escapeText(src)}" alt="${alt}">`;
}

function worksMarkup(works) {
  if (!works.length) return '<p class="kubra-empty">公開中の作品はまだありません。</p>';
  return works.map((w) => {
    const media = Array.isArray(w.media) ? w.media : [];
    const cover = media.find((m) => m && typeof m.src === 'string' && /\.(png|webp)$/.test(m.src));
    const img = cover ? `<img src="${escapeText(cover.src)}" alt="">` : '';
    return `<a class="kubra-work" href="/games/${encodeURIComponent(String(w.id ?? ''))}" target="_top">` +
      `${img}<strong>${escapeText(w.title ?? '')}</strong></a>`;
  }).join('');
}

const NETWORKS = {
  X: (h) => `https://x.com/${h}`,
  Instagram: (h) => `https://www.instagram.com/${h}/`,
  YouTube: (h) => `https://www.youtube.com/@${h}`,
  Bluesky: (h) => `https://bsky.app/profile/${h}`,
};

const BASE_STYLE = '*,*::before,*::after{box-sizing:border-box}body{margin:0;overflow-wrap:anywhere;word-break:break-word}' +
  'img,video{display:block;max-width:100%}a.kubra-work{display:block;color:inherit}a.kubra-work img{width:100%}';
const CALM_STYLE = '@media (prefers-reduced-motion: reduce){*,*::before,*::after{animation:none!important;' +
  'transition:none!important}}';
const BRAND = '<svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true">' +
  '<path d="M12 2 21 7 12 12 3 7z" fill="currentColor" opacity=".95"/>' +
  '<path d="M3 7 12 12 12 22 3 17z" fill="currentColor" opacity=".6"/>' +
  '<path d="M21 7 12 12 12 22 21 17z" fill="currentColor" opacity=".35"/></svg>';
const OUT = 'target="_blank" rel="ugc noopener noreferrer"';

// A whole page of a post: a work page, or a profile page when works is a list.
export function page(post, works, innerOnly) {
  const isProfile = Array.isArray(works);
  const author = typeof post.author === 'string' && /^[0-9a-f]{24}$/.test(post.author) ? post.author : 'preview';
  const profileLink = '/creators/' + author;
  const links = isProfile || author !== 'preview';
  const media = Array.isArray(post.media) ? post.media : [];
  const d = design(post.site, isProfile ? 0 : media.length, isProfile);

  const body = d.markup.replace(/\{\{(title|body|name|works|media([1-4]))\}\}/g, (_, key, n) => {
    if (n) return mediumMarkup(media[Number(n) - 1]);
    if (key === 'works') return isProfile ? worksMarkup(works) : '';
    return typeof post[key] === 'string' ? escapeText(post[key]) : '';
  });

  const inner = '<!doctype html><html lang="ja"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    `<style>${BASE_STYLE}</style><style>${d.css}</style><style>${CALM_STYLE}</style></head>` +
    `<body>${body}</body></html>`;
  if (innerOnly) return inner;

  const ink = inkColor(d.color);
  const name = typeof post.name === 'string' ? escapeText(post.name) : '';
  let bar = `<span class="kubra-brand">${BRAND}<span>Kubra</span></span>`;
  if (name) bar += links ? `<a class="kubra-name" href="${profileLink}" target="_top">${name}</a>` : `<span class="kubra-name">${name}</span>`;
  if (storeURL(post.store)) bar += `<a href="${escapeText(post.store)}" ${OUT}>ストアで見る ↗</a>`;
  const handle = typeof post.handle === 'string' ? post.handle : '';
  if (isProfile && Object.hasOwn(NETWORKS, post.network) && /^[\p{L}\p{N}_.-]{1,100}$/u.test(handle)) {
    bar += `<a href="${escapeText(NETWORKS[post.network](encodeURIComponent(handle)))}" ${OUT}>${post.network} ↗</a>`;
  }
  let foot = '<span>Made with Kubra Editor</span>';
  if (links) foot += `<a href="${profileLink}" target="_top">プロフィール・作品一覧</a>`;
  const barStyle = `background:${d.color};color:${ink}`;
  return '<!doctype html><html lang="ja"><head><meta charset="utf-8">' +
    '<meta name="viewport" content="width=device-width, initial-scale=1">' +
    `<title>${typeof post.title === 'string' ? escapeText(post.title) : ''}</title>` +
    '<style>html,body{margin:0;height:100%}body{display:flex;flex-direction:column;min-height:100vh;' +
    'font-family:system-ui,sans-serif}.kubra-bar{display:flex;gap:16px;align-items:center;padding:10px 16px;' +
    'font-size:14px}.kubra-bar a{color:inherit}.kubra-brand{display:flex;gap:6px;align-items:center;font-weight:700}' +
    '.kubra-name{margin-right:auto}iframe{flex:1;border:0;width:100%}</style></head><body>' +
    `<header class="kubra-bar" style="${barStyle}">${bar}</header>` +
    `<iframe title="ページ本文" sandbox="allow-top-navigation-by-user-activation" srcdoc="${escapeText(inner)}"></iframe>` +
    `<footer class="kubra-bar" style="${barStyle}">${foot}</footer></body></html>`;
}
