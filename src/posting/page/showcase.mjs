// Built-in examples of the site studio: a ready profile design, an example profile with two
// example works, and the way an example's work design takes more than one medium.

export const profileDesign = {
  color: '#171919',
  html: '<main class="creator"><header class="intro"><h1>{{name}}</h1><p>{{body}}</p></header>' +
    '<section class="works"><h2>作品</h2>{{works}}</section></main>',
  css: 'main{background:#101212;color:#f1f1ec;min-height:100vh;font-family:system-ui,sans-serif}' +
    '.intro{padding:6vw 4vw 2vw}.intro h1{margin:0;font-size:clamp(28px,5vw,56px)}.intro p{max-width:40em;line-height:1.7}' +
    '.works{padding:2vw 4vw 6vw;display:grid;grid-template-columns:repeat(auto-fill,minmax(min(260px,100%),1fr));gap:16px}' +
    '.works h2{grid-column:1/-1;margin:0}.kubra-work{background:#1c2020;border-radius:10px;overflow:hidden}' +
    '.kubra-work strong{display:block;padding:10px 12px}.kubra-empty{opacity:.7}',
};

export const exampleProfile = {
  name: 'Mika Sato',
  body: 'ドット絵とボクセルで小さなゲームの登場人物を作っています。',
  network: 'X',
  handle: 'kubra_example',
  site: profileDesign,
  works: [
    { id: 'dragon', title: '翠竜の巣', media: [{ src: 'cover.webp' }] },
    { id: 'ember', title: '残り火の騎士', media: [{ src: 'embercross.webp' }] },
  ],
};

// An example's design for count media: the example places the first medium itself; more
// go into a gallery below it.
export function workDesign(site, count) {
  if (!(count > 1)) return { ...site };
  let slots = '';
  for (let i = 2; i <= count; i++) slots += `{{media${i}}}`;
  const gallery = `<div class="kubra-gallery">${slots}</div>`;
  const html = /<\/main>\s*$/.test(site.html) ? site.html.replace(/<\/main>\s*$/, gallery + '</main>') : site.html + gallery;
  const css = site.css + '.kubra-gallery{display:grid;grid-template-columns:repeat(auto-fill,minmax(min(300px,100%),1fr));' +
    'gap:16px;padding:4vw}';
  return { ...site, html, css };
}
