// The page renderer's rules, run under node against the module the studio serves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const root = process.argv[2] ?? path.resolve(import.meta.dirname, '../../src/posting/page');
const { design, page, storeURL, inkColor } = await import(pathToFileURL(path.join(root, 'site.mjs')).href);

const WORK = '<main><h1>{{title}}</h1><p>{{body}}</p>{{media1}}</main>';
const PROFILE = '<main><h1>{{name}}</h1><p>{{body}}</p>{{works}}</main>';
const site = (html, css = '', color = '#233934') => ({ html, css, color });

const RULE = {
  design: 'ヘッダー色は6桁のHEX、HTMLとCSSは各12,000文字以内です',
  css: 'CSSの外部参照・疑似要素の文字・特殊な規則は使用できません',
  html: 'HTMLを確認してください',
  close: '閉じタグが一致しません',
  tag: '使用できないタグまたは属性があります。属性は class のみです',
  work: '{{title}} と {{body}} が必要です',
  profile: '{{name}} {{body}} {{works}} が必要です',
  media: '選んだ素材を {{media1}} から順に各1回配置してください',
};

const nest = (n) => '<div>'.repeat(n) + '{{title}}{{body}}{{media1}}' + '</div>'.repeat(n);

test('design rules and their boundaries', () => {
  const cases = [
    ['a valid work', site(WORK), 1, false, null],
    ['a valid profile', site(PROFILE), 0, true, null],
    ['no design', null, 1, false, RULE.design],
    ['three-digit colour', site(WORK, '', '#fff'), 1, false, RULE.design],
    ['upper-case colour', site(WORK, '', '#ABCDEF'), 1, false, null],
    ['html of 12,000 characters', site(WORK + ' '.repeat(12000 - WORK.length)), 1, false, null],
    ['html of 12,001 characters', site(WORK + ' '.repeat(12001 - WORK.length)), 1, false, RULE.design],
    ['css of 12,001 characters', site(WORK, ' '.repeat(12001)), 1, false, RULE.design],
    ['css import', site(WORK, '@import "x.css";'), 1, false, RULE.css],
    ['css url()', site(WORK, 'p{background:url(x.png)}'), 1, false, RULE.css],
    ['css URL with a space', site(WORK, 'p{background:URL (x.png)}'), 1, false, RULE.css],
    ['css image-set()', site(WORK, 'p{background:image-set("a" 1x)}'), 1, false, RULE.css],
    ['css comment', site(WORK, 'p{color:red}/* x */'), 1, false, RULE.css],
    ['css content after {', site(WORK, 'p::after{ content:"x"}'), 1, false, RULE.css],
    ['css content at the start', site(WORK, 'content: "x"'), 1, false, RULE.css],
    ['css backslash', site(WORK, 'p{font-family:"\\41"}'), 1, false, RULE.css],
    ['css closing a style element', site(WORK, 'p{}</style>'), 1, false, RULE.css],
    ['css @media and @keyframes', site(WORK, '@media (max-width:600px){p{color:red}}@keyframes k{from{opacity:0}}'), 1, false, null],
    ['bare less-than in text', site('<p>1 < 2 {{title}}{{body}}{{media1}}</p>'), 1, false, RULE.html],
    ['unterminated tag', site('<p>{{title}}{{body}}{{media1}}</p'), 1, false, RULE.html],
    ['801 tokens', site('<br>x'.repeat(400) + '<p>{{title}}{{body}}{{media1}}</p>'), 1, false, RULE.html],
    ['img tag', site('<p>{{title}}{{body}}{{media1}}<img></p>'), 1, false, RULE.tag],
    ['id attribute', site('<p id="a">{{title}}{{body}}{{media1}}</p>'), 1, false, RULE.tag],
    ['single-quoted class', site("<p class='a'>{{title}}{{body}}{{media1}}</p>"), 1, false, RULE.tag],
    ['class with a quote mark inside', site('<p class="a" onclick="x">{{title}}{{body}}{{media1}}</p>'), 1, false, RULE.tag],
    ['class and space before >', site('<p class="big one" >{{title}}{{body}}{{media1}}</p>'), 1, false, null],
    ['script tag', site('<script>{{title}}{{body}}{{media1}}</script>'), 1, false, RULE.tag],
    ['div closed before its paragraph', site('<div><p>{{title}}{{body}}{{media1}}</div></p>'), 1, false, RULE.close],
    ['31 nested divs', site(nest(31)), 1, false, null],
    ['32 nested divs', site(nest(32)), 1, false, RULE.tag],
    ['left open', site('<div>{{title}}{{body}}{{media1}}'), 1, false, RULE.work],
    ['work without title', site('<p>{{body}}{{media1}}</p>'), 1, false, RULE.work],
    ['profile without works', site('<p>{{name}}{{body}}</p>'), 0, true, RULE.profile],
    ['profile with works twice', site('<p>{{name}}{{body}}{{works}}{{works}}</p>'), 0, true, RULE.profile],
    ['two media, one placed', site(WORK), 2, false, RULE.media],
    ['media1 twice', site('<p>{{title}}{{body}}{{media1}}{{media1}}</p>'), 2, false, RULE.media],
    ['media out of order', site('<p>{{title}}{{body}}{{media2}}{{media1}}</p>'), 2, false, null],
    ['a medium not chosen', site('<p>{{title}}{{body}}{{media1}}{{media2}}</p>'), 1, false, RULE.media],
    ['unknown placeholder', site('<p>{{title}}{{body}}{{media1}}{{price}}</p>'), 1, false, RULE.media],
    ['a fifth medium', site('<p>{{title}}{{body}}{{media1}}{{media2}}{{media3}}{{media4}}{{media5}}</p>'), 5, false, RULE.media],
  ];
  for (const [name, s, count, profile, message] of cases) {
    if (message === null) {
      assert.doesNotThrow(() => design(s, count, profile), name);
    } else {
      assert.throws(() => design(s, count, profile), { message }, name);
    }
  }
});

test('the markup is rebuilt from what the rules accept', () => {
  const d = design(site('<section class="hero">{{title}} &amp; "q"<br >{{body}}{{media1}}</section>'), 1, false);
  assert.equal(d.markup, '<section class="hero">{{title}} &amp;amp; &quot;q&quot;<br>{{body}}{{media1}}</section>');
  assert.equal(d.text, ' {{title}} &amp; "q" {{body}}{{media1}} ');
});

const post = (extra = {}) => ({
  title: 'Dragon', body: 'Small <b>dragon</b>', name: 'Mika', network: 'X', handle: 'mika',
  site: site(WORK), media: [{ src: '/local/0a1b/front.png', alt: 'front "view"' }], ...extra,
});

test('placeholders are filled once and values never scanned again', () => {
  const html = page(post({ title: '{{body}}', body: '{{media1}}' }), undefined, true);
  assert.match(html, /<h1>\{\{body\}\}<\/h1><p>\{\{media1\}\}<\/p>/);
  assert.match(html, /<img src="\/local\/0a1b\/front.png" alt="front &quot;view&quot;">/);
  assert.match(page(post(), undefined, true), /<p>Small &lt;b&gt;dragon&lt;\/b&gt;<\/p>/);
});

test('media sources', () => {
  const cases = [
    ['/assets/ugc/0123abcd-front.png', true],
    ['/assets/ugc/rev-turn.mp4', true],
    ['/local/0a1b/turn.mp4', true],
    ['/local/0a1b/cover.webp', true],
    ['/local/0a1b/other.webp', false],
    ['/local/0A1B/front.png', false],
    ['https://evil.example/a.png', false],
    ['/assets/ugc/../a.png', false],
    ['javascript:alert(1)', false],
  ];
  for (const [src, ok] of cases) {
    const render = () => page(post({ media: [{ src, alt: 'a' }] }), undefined, true);
    if (ok) assert.doesNotThrow(render, src);
    else assert.throws(render, { message: '素材の参照が不正です' }, src);
  }
  const video = page(post({ media: [{ src: '/local/0a1b/turn.mp4', alt: 'turn' }] }), undefined, true);
  assert.match(video, /<video src="\/local\/0a1b\/turn.mp4" controls muted playsinline preload="metadata" aria-label="turn"><\/video>/);
});

test('profile pages list works or say there are none', () => {
  const profile = { name: 'Mika', body: 'Hi', network: 'X', handle: '@bad', site: site(PROFILE) };
  assert.match(page(profile, [], true), /<p class="kubra-empty">公開中の作品はまだありません。<\/p>/);
  const listed = page(profile, [{ id: 'a b', title: 'T<', media: [{ src: '/x.mp4' }, { src: 'cover/a.png' }] }], true);
  assert.match(listed, /<a class="kubra-work" href="\/games\/a%20b" target="_top"><img src="cover\/a.png" alt=""><strong>T&lt;<\/strong><\/a>/);
  // A handle that fails the rule gives no network link; a good one does.
  assert.doesNotMatch(page(profile, []), /x\.com/);
  assert.match(page({ ...profile, handle: 'mika_99' }, []), /href="https:\/\/x\.com\/mika_99" target="_blank" rel="ugc noopener noreferrer">X ↗/);
});

test('outer page: bars, links and the sandboxed frame', () => {
  const html = page(post({ store: 'https://mika.itch.io/dragon' }));
  assert.match(html, /<iframe title="ページ本文" sandbox="allow-top-navigation-by-user-activation" srcdoc="/);
  assert.match(html, /ストアで見る ↗/);
  assert.match(html, /Made with Kubra Editor/);
  assert.doesNotMatch(html, /プロフィール・作品一覧/, 'a preview shows no profile link');
  const published = page(post({ author: '0123456789abcdef01234567', store: 'https://shop.example/dragon' }));
  assert.match(published, /href="\/creators\/0123456789abcdef01234567"/);
  assert.doesNotMatch(published, /ストアで見る/, 'a link to another shop is not shown');
  assert.doesNotMatch(html, /<script/i);
});

test('ink colour follows the bar colour', () => {
  assert.equal(inkColor('#ffffff'), '#000000');
  assert.equal(inkColor('#233934'), '#ffffff');
  assert.equal(inkColor('#000000'), '#ffffff');
  assert.equal(inkColor('#ffff00'), '#000000');
});

test('store links', () => {
  const cases = [
    ['https://store.steampowered.com/app/123456', true],
    ['https://store.steampowered.com/app/123456/My_Game-2/', true],
    ['HTTPS://STORE.STEAMPOWERED.COM/APP/1', true],
    ['https://store.steampowered.com/app/abc', false],
    ['https://store.steampowered.com/app/1/a/b', false],
    ['http://store.steampowered.com/app/1', false],
    ['https://mika.itch.io/dragon', true],
    ['https://mika.itch.io/dragon/', true],
    ['https://itch.io/dragon', false],
    ['https://mika.itch.io.evil.example/dragon', false],
    ['https://mika.itch.io/dragon?x=1', false],
    ['https://store.steampowered.com/app/1/' + 'a'.repeat(300), false],
    [42, false],
  ];
  for (const [s, ok] of cases) assert.equal(storeURL(s), ok, String(s));
});

test('every showcase design passes the rules, with each stage of each candidate', async () => {
  const { readFileSync } = await import('node:fs');
  const { workDesign } = await import(pathToFileURL(path.join(root, 'showcase.mjs')).href);
  for (const file of ['ai.json', 'agents.json', 'media-agents.json', 'glm54.json']) {
    const data = JSON.parse(readFileSync(path.join(root, 'showcase', file), 'utf8'));
    assert.deepEqual(data.examples.map((e) => e.game), ['dragon', 'tidal', 'ember'], file);
    for (const ex of data.examples) {
      const stages = ex.versions.map((v) => v.stage + (v.candidate ?? ''));
      assert.deepEqual(stages, ['final', 'adopted', 'earlier', 'comparedA', 'comparedB', 'comparedC',
        'before-repairA', 'before-repairB', 'before-repairC'], `${file} ${ex.game}`);
      for (const v of ex.versions) {
        for (const count of [1, 4]) assert.doesNotThrow(() => design(workDesign(v.site, count), count, false), `${file} ${ex.game} ${v.label}`);
        assert.ok(v.scores && Number.isFinite(v.scores.desktop) && Number.isFinite(v.scores.phone), `${file} ${v.label}`);
      }
    }
  }
});
