// Builds the document tree of a report text with the page's own HTML parser.

export type DocumentOutcome = { doc: Document; error?: undefined } | { doc?: undefined; error: string }

export function parseHtmlDocument(text: string): DocumentOutcome {
  try {
    return { doc: new DOMParser().parseFromString(text, 'text/html') }
  } catch (e) {
    return { error: e instanceof Error ? e.message : String(e) }
  }
}
