// What a frame that scrolls sideways hides: content before its left edge, content after its right
// edge, and where the edges of its view lie inside its box (its own scrollbars excluded), so that a
// cue drawn over an edge sits on the content and not on a scrollbar.

export interface FrameMetrics {
  scrollLeft: number
  scrollWidth: number
  clientWidth: number
  offsetWidth: number
  clientHeight: number
  offsetHeight: number
  clientLeft: number
  clientTop: number
}

export interface ScrollEdges {
  before: boolean
  after: boolean
  // px from each edge of the box to that of the view
  left: number
  top: number
  right: number
  bottom: number
}

export const NO_EDGES: ScrollEdges = { before: false, after: false, left: 0, top: 0, right: 0, bottom: 0 }

// a pixel of rounding hides nothing
const SLACK_PX = 1

export function scrollEdges(m: FrameMetrics): ScrollEdges {
  const hidden = m.scrollWidth - m.clientWidth
  const left = Math.abs(m.scrollLeft)
  return {
    before: hidden > SLACK_PX && left > SLACK_PX,
    after: hidden > SLACK_PX && left < hidden - SLACK_PX,
    left: m.clientLeft,
    top: m.clientTop,
    right: Math.max(0, m.offsetWidth - m.clientWidth - m.clientLeft),
    bottom: Math.max(0, m.offsetHeight - m.clientHeight - m.clientTop),
  }
}

// Where the fades over the two edges stand in the frame's parent, which holds the frame and them.
export function fadePlaces(e: ScrollEdges): { before: Record<string, string>; after: Record<string, string> } {
  const band = { top: `${e.top}px`, bottom: `${e.bottom}px` }
  return { before: { ...band, left: `${e.left}px` }, after: { ...band, right: `${e.right}px` } }
}
