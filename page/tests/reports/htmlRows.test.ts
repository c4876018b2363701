import { describe, expect, it } from 'vitest'
import { readHtmlRows } from '../../src/reports/htmlRows'
import { parseMt5Report, readMt5Rows } from '../../src/reports/mt5Report'
import { documentRows, type ReportRow } from '../../src/reports/tableRows'
import { hostileMt5Report } from '../fixtures/hostileMt5Report'
import { largeMt5Report } from '../fixtures/largeMt5Report'
import { readFixture } from '../fixtures/readFixture'

// The rows as the HTML parser builds them: what the fast reader must give.
function parserRows(html: string): ReportRow[] {
  return documentRows(new DOMParser().parseFromString(html, 'text/html'))
}

function fastRows(html: string): ReportRow[] | null {
  const rows: ReportRow[] = []
  return readHtmlRows(html, (row) => rows.push(row)) ? rows : null
}

function expectSameRows(html: string): void {
  const rows = fastRows(html)
  expect(rows).not.toBeNull()
  expect(rows).toEqual(parserRows(html))
}

const FIXTURES = [
  'mt5-en.html',
  'mt5-ru-utf16le.html',
  'mt5-settings-en.html',
  'mt4-en.html',
  'mt4-ru-utf16le.html',
  'mt4-close-at-stop-en.html',
  'mt4-swap-en.html',
]

describe('readHtmlRows against the HTML parser', () => {
  it.each(FIXTURES)('reads the rows of %s', (name) => {
    expectSameRows(readFixture(name))
  })

  it('reads the rows of a generated report', () => {
    expectSameRows(largeMt5Report(60))
  })

  it.each(Array.from({ length: 300 }, (_, i) => i + 1))('reads the rows of hostile report %i', (seed) => {
    expectSameRows(hostileMt5Report(seed))
  })

  it.each<[string, string]>([
    ['white space between cells joins the row text', '<table><tr> <td>a</td>\n<td>b</td><td>c</td> </tr></table>'],
    ['header cells count in the text only', '<table><tr><th>H</th><td>a</td><th>x</th></tr></table>'],
    ['cells and rows left open', '<table><tr><td>a<td>b<tr><td>c</table>'],
    ['cells without a row', '<table><td>a</td><td>b</td></table>'],
    ['sections opened, repeated and closed out of turn', '<table><thead><tr><td>h<tbody><td>a</thead><td>b</tbody><tr><td>c<tfoot><td>f</table>'],
    ['a table started inside a table outside a cell', '<table><tr><td>a</td></tr><table><tr><td>b</td></tr></table>'],
    ['a table started inside a row', '<table><tr><td>a</td><table><tr><td>b</table>'],
    ['nested tables, their rows after the outer row', '<table><tr><td>o1<table> <tr><td>i1</td><td>i2<table><tr><td>x</table></td></tr> </table>o2</td><td>o3</td></tr><tr><td>z</td></tr></table>'],
    ['a nested table left open at the end', '<table><tr><td>a<table><tr><td>b'],
    ['tables nested 32 deep', '<table><tr><td>'.repeat(32) + 'x'],
    ['the end of the text in a tag', '<table><tr><td>a</td><td title="b'],
    ['stray end tags', '<table></td></th></tr></tbody><tr></td><td>a</th></tbody></thead></body></html></td></tr></table>'],
    ['end tags of other elements inside cells', '<table><tr><td><p>a</div></span></p>b</table></td>c</table>'],
    ['markup inside cells', '<table><tr><td><b>a<i>b</b>c</i><div><p>d<li>e</div><br/><img alt="<td>">f</td></tr></table>'],
    ['tags outside tables', '<td>no</td><tr><td>row</td></tr></table><table><tr><td>yes'],
    ['character references', '<table><tr><td>&amp;&lt;&gt;&quot;&apos;&nbsp;|&#65;&#x42;&#X43;&#0;&#128;&#x9F;&#x81;&#1114112;&#xD800;&#99999999999;&#;&#x;&</td></tr></table>'],
    ['references the reader leaves to the parser', '<table><tr><td>&copy; &notin; &notit; &ampx &AMP; &amp &lt &period; &unknown; &Eacute</td></tr></table>'],
    ['references in the white space between cells', '<table><tr><td>a</td>&#32;&#x9;<td>b</td></tr></table>'],
    ['comments of every form', '<table><tr><td>a<!-- x -->b<!---->c<!-->d<!--->e<!-- y --!>f<!-- <td> -->g<!x>h<?y>i</ z>j</>k</td></tr></table>'],
    ['a comment left open', '<table><tr><td>a<!-- b</td></tr></table>'],
    ['attributes holding markup', '<table><tr><td a=">" b=\'<td>\' c=x>d= e</td><td/><td / a=1 /b>f</td></tr></table>'],
    ['attributes run together or without values', '<table><tr><td a=\'x\'b>1</td><td a=x/>2</td><td =a>3</td><td a="x"/b c>4<td a b=c d>5<td a=">6</td><td>7</td></tr></table>'],
    ['upper-case and odd tag names', '<TABLE><TR><TD>a</TD><Td>b</tD><td\n>c</td\t><td><tdx>d</tdx><TABLEX>e</TR></TABLE>'],
    ['text that looks like a tag', '<table><tr><td>a < b <3 <> <=c</td></tr></table>'],
    ['raw text in the head', '<head><title><table><tr><td>t</title><style></style x><table><tr><td>s</style></head><table><tr><td>r</td></tr></table>'],
    ['raw text outside tables in the body', '<body><style>a</STYLE ><table><tr><td>x</td></tr></table><title>t</title><table><tr><td>y'],
    ['line ends and NUL characters', '<table>\r\n<tr>\r<td>a\r\nb\0c</td>\0\r\n</tr></table>'],
    ['a byte-order mark', '\ufeff<table><tr><td>a</td></tr></table>'],
    ['no table at all', '<p>Hello</p>'],
  ])('%s', (_name, html) => {
    expectSameRows(html)
  })
})

// Random runs of table tags, other tags, text, references and comments.
const SOUP = [
  '<table>', '</table>', '<tr>', '</tr>', '<td>', '</td>', '<th>', '</th>', '<tbody>', '</tbody>', '<thead>', '</thead>',
  '<tfoot>', '</tfoot>', '<b>', '</b>', '<p>', '</p>', '<div>', '</div>', '<i>', '</i>', '<a>', '</a>', '<li>', '<br>',
  '</br>', '<span>', '</span>', '<font>', '<nobr>', '</nobr>', '<button>', '</button>', '<form>', '</form>', '<h1>', '</h1>',
  '<ul>', '<dd>', '<object>', '</object>', '<marquee>', '<html>', '<body>', '</body>', '</html>', '<head>', '<hr>', '<img>',
  '<input>', '<title>t</title>', '<style>s</style>', 'x', 'yz', ' ', '\n', '\t', '&amp;', '&#32;', '&nbsp;', '&copy;',
  '<!--c-->', '<!x>', '</>', '\0', '<', '</ x>', '<?p>', '&', '&#', '&lt',
]

function soup(seed: number): string {
  let x = seed
  const next = () => {
    x = (x * 1103515245 + 12345) >>> 0
    return x >>> 8
  }
  let html = ''
  const length = 5 + (next() % 40)
  for (let i = 0; i < length; i++) html += SOUP[next() % SOUP.length]
  return html
}

describe('readHtmlRows on random markup', () => {
  const SOUPS_PER_TEST = 100

  it.each(Array.from({ length: 15 }, (_, i) => i * SOUPS_PER_TEST + 1))(
    'reads what it follows as the HTML parser does, from seed %i',
    (first) => {
      let followed = 0
      for (let seed = first; seed < first + SOUPS_PER_TEST; seed++) {
        const html = soup(seed)
        const rows = fastRows(html)
        if (rows === null) continue
        followed += 1
        expect([html, rows]).toEqual([html, parserRows(html)])
      }
      expect(followed).toBeGreaterThan(SOUPS_PER_TEST / 3)
    },
    30_000,
  )
})

describe('readHtmlRows leaves to the HTML parser', () => {
  it.each<[string, string]>([
    ['text that a table moves out of itself', '<table><tr>x<td>a</td></tr></table>'],
    ['a no-break space between cells', '<table><tr><td>a</td>&nbsp;<td>b</td></tr></table>'],
    ['other tags between cells', '<table><tr><b>x</b><td>a</td></tr></table>'],
    ['other end tags between cells', '<table><tr><td>a</td></p></tr></table>'],
    ['a form inside a table', '<table><form><tr><td>a</td></tr></form></table>'],
    ['a caption', '<table><caption>c</caption><tr><td>a</td></tr></table>'],
    ['column groups', '<table><colgroup><col></colgroup><tr><td>a</td></tr></table>'],
    ['a script', '<script>document.write("<table>")</script><table><tr><td>a</td></tr></table>'],
    ['a select', '<table><tr><td><select><option>a<table><tr><td>b</select></td></tr></table>'],
    ['foreign content', '<table><tr><td><svg><tr><td>a</td></tr></svg></td></tr></table>'],
    ['a template', '<template><table><tr><td>a</td></tr></table></template><table><tr><td>b</td></tr></table>'],
    ['raw text inside a table', '<table><tr><td><title>t</title></td></tr></table>'],
    ['a style between rows', '<table><style>x</style><tr><td>a</td></tr></table>'],
    ['preformatted text', '<table><tr><td><pre>\na</pre></td></tr></table>'],
    ['a text area', '<table><tr><td><textarea></td></textarea></td></tr></table>'],
    ['tables nested as deep as a report may nest them', '<table><tr><td>'.repeat(64) + 'x'],
  ])('%s', (_name, html) => {
    expect(fastRows(html)).toBeNull()
    const doc = new DOMParser().parseFromString(html, 'text/html')
    expect(parseMt5Report(html)).toEqual(readMt5Rows(documentRows(doc)))
  })
})

describe('parseMt5Report on the fast reader', () => {
  it.each([...FIXTURES, ...Array.from({ length: 40 }, (_, i) => `hostile ${i + 1}`)])('reads %s as the HTML parser does', (name) => {
    const html = name.startsWith('hostile') ? hostileMt5Report(Number(name.slice(8))) : readFixture(name)
    expect(parseMt5Report(html)).toEqual(readMt5Rows(parserRows(html)))
  })

  it('still reads deals from the hostile reports', () => {
    const read = Array.from({ length: 40 }, (_, i) => parseMt5Report(hostileMt5Report(i + 1)).deals.length)
    expect(Math.max(...read)).toBeGreaterThan(6)
  })
})
