// The line of the latest cloud portfolio import (its progress, then its outcome), kept outside
// the Portfolios page: an import that ends while the page is away still has its word when the
// user comes back, until dismissed or the next import.
import { readonly, ref } from 'vue'

export interface ImportLine {
  text: string
  failed: boolean
}

const line = ref<ImportLine | null>(null)

export const portfolioImportLine = readonly(line)

export function showPortfolioImportLine(text: string, failed: boolean): void {
  line.value = { text, failed }
}

export function dismissPortfolioImportLine(): void {
  line.value = null
}
