// The bulk bar's upload of a list page's selection: one at a time, the summary in the page's
// status line, then the account and the page's cloud list refreshed, the selection emptied and
// the page listed again. An unmounted page shows nothing more.
import { onScopeDispose, ref, type Ref } from 'vue'
import { uploadSelection, type SelectionUpload, type UploadResult } from './cloudUpload'

export interface SelectionUploadPage extends Pick<SelectionUpload, 'section' | 'cloudIdOf' | 'labelOf' | 't'> {
  selection: Ref<number[]>
  // uploads one item; `show` writes the page's progress line
  upload: (id: number, index: number, count: number, label: string, show: (text: string) => void) => Promise<UploadResult>
  // refreshes the account and the page's cloud list, not awaited
  refreshCloud: () => void
  refresh: () => Promise<void>
  show: (text: string, failed: boolean) => void
}

export function useSelectionUpload(page: SelectionUploadPage) {
  const uploading = ref(false)
  let alive = true
  onScopeDispose(() => (alive = false))

  function show(text: string) {
    if (alive) page.show(text, false)
  }

  async function upload(): Promise<void> {
    if (page.selection.value.length === 0 || uploading.value) return
    uploading.value = true
    let outcome
    try {
      outcome = await uploadSelection({
        section: page.section,
        selection: [...page.selection.value],
        cloudIdOf: page.cloudIdOf,
        labelOf: page.labelOf,
        upload: (id, i, n, label) => page.upload(id, i, n, label, show),
        t: page.t,
      })
    } finally {
      uploading.value = false
    }
    show(outcome.text)
    if (!outcome.ran) return
    page.refreshCloud()
    if (!alive) return
    page.selection.value = []
    await page.refresh()
  }

  return { uploading, upload }
}
