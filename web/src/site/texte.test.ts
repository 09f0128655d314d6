import { describe, expect, it } from "vitest";
import { decoderEntites, texteDePage } from "./texte";

describe("HTML to text", () => {
  it.each([
    ["paragraphs and line breaks", "<p>Un</p><p>Deux<br>Trois<BR/>Quatre</p>", "Un\nDeux\nTrois\nQuatre"],
    ["block ends make lines, inline tags spaces", "<div>Nos <b>offres</b></div><h2>Prix</h2>fin", "Nos offres\nPrix\nfin"],
    ["table cells and rows", "<table><tr><td>A</td><td>B</td></tr><tr><td>C</td></tr></table>", "A\nB\nC"],
    [
      "script, style, navigation, footer, form and the like leave nothing",
      "<nav>Menu</nav><script>var a = '<p>x</p>';</script><STYLE>p{}</STYLE><p>Texte</p>" +
        "<noscript>Activez JS</noscript><svg><text>logo</text></svg><form><input>Envoyer</form>" +
        "<iframe src=x>cadre</iframe><template>modèle</template><footer>© 2024</footer>",
      "Texte",
    ],
    ["a tag name sharing a prefix is not removed", "<header>En-tête</header><formation>Cours</formation>", "En-tête Cours"],
    ["the shortest span up to the closing tag", "<script>a</script><p>garde</p><script>b</script >", "garde"],
    ["an unclosed script keeps what follows", "<p>Avant</p><script>var x = 1;<p>Après</p>", "Avant\nvar x = 1; Après"],
    ["comments", "<p>Un<!-- caché <p>non</p> --> deux</p>", "Un deux"],
    ["runs of spaces, tabs and no-break spaces fold", "<p>  a \t b\u00a0\u00a0c&nbsp;&nbsp;d  </p>", "a b c d"],
    ["repeated lines are kept once", "<li>Contact</li><li>Offre</li><li>Contact</li>", "Contact\nOffre"],
    ["a lone < is text", "<p>a < b et c > d</p>", "a < b et c > d"],
    ["an unclosed tag at the end stays as text", "<p>fin</p><a href=", "fin\n<a href="],
    ["references become text, never tags", "<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>", "<script>alert(1)</script>"],
  ])("%s", (_, html, attendu) => {
    expect(texteDePage(html)).toBe(attendu);
  });

  it.each([
    [
      "title and description head the text",
      '<head><title> Acme\n Outils </title><meta name="description" content="Outils &amp; co"></head><p>Corps</p>',
      "Acme Outils\nOutils & co\nCorps",
    ],
    [
      "description with its attributes the other way round",
      "<head><meta content='Le site' name='description'></head>",
      "Le site",
    ],
    ["only the first title", "<head><title>Un</title><title>Deux</title></head>", "Un"],
    ["title left out when it repeats a line", "<head><title>Acme</title></head><h1>Acme</h1><p>Outils</p>", "Acme\nOutils"],
    [
      "empty title and description left out",
      '<head><title>  </title><meta name="description" content=""></head><p>x</p>',
      "x",
    ],
    [
      "description equal to the title left out",
      '<head><title>Acme</title><meta name="description" content="Acme"></head>',
      "Acme",
    ],
    [
      "other meta elements ignored",
      '<head><meta name="keywords" content="a, b"><meta name="description" content="d"></head>',
      "d",
    ],
  ])("%s", (_, html, attendu) => {
    expect(texteDePage(`<!DOCTYPE html><html>${html}</html>`)).toBe(attendu);
  });
});

describe("character references", () => {
  it.each([
    ["dashes become hyphens even without any reference", "a – b — c", "a - b - c"],
    ["named references", "&eacute;t&eacute; &agrave; &Eacute;vreux &oelig;uvre &ccedil;a", "été à Évreux œuvre ça"],
    ["quotes and apostrophes", "&rsquo;&lsquo;&rdquo;&ldquo;&quot;&apos;&#39;", "''\"\"\"''"],
    ["guillemets, ellipsis, euro, dot, times", "&laquo;x&raquo; &hellip; 5&euro; a&middot;b 2&times;3", "«x» … 5€ a·b 2x3"],
    ["dashes become hyphens", "a&ndash;b&mdash;c&#8211;d&#x2014;e\u2013f", "a-b-c-d-e-f"],
    ["decimal and hexadecimal numbers", "&#233;&#xE9;&#X1F600;", "éé\u{1f600}"],
    ["one pass: a decoded & starts nothing", "&amp;lt; &amp;amp; &amp;#60;", "&lt; &amp; &#60;"],
    ["unknown names stay", "&copy; &unknown; &AMP;", "&copy; &unknown; &AMP;"],
    [
      "numbers that are no character stay",
      "&#1114112; &#0; &#xD800; &#99999999999999999999;",
      "&#1114112; &#0; &#xD800; &#99999999999999999999;",
    ],
    ["a reference without its semicolon stays", "&amp &eacute", "&amp &eacute"],
  ])("%s", (_, texte, attendu) => {
    expect(decoderEntites(texte)).toBe(attendu);
  });
});
