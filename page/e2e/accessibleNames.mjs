// The controls of the page that a screen reader finds without a name in words, read from Chromium's
// accessibility tree: each as "role: its tag and the nearest data-testid", with the name it has. A
// placeholder is no name (it goes once the field holds a text), nor is a name without a letter (a
// glyph such as "⚙" or "✕", a count such as "(2)").
const CONTROL_ROLES = new Set([
  'button',
  'checkbox',
  'combobox',
  'listbox',
  'menuitem',
  'menuitemcheckbox',
  'menuitemradio',
  'radio',
  'searchbox',
  'slider',
  'spinbutton',
  'switch',
  'tab',
  'textbox',
  'link',
])

function nameFromPlaceholder(node) {
  const used = (node.name?.sources ?? []).find((s) => s.value && !s.superseded)
  return used?.attribute === 'placeholder' || used?.attribute === 'aria-placeholder'
}

export async function unnamedControls(page) {
  const cdp = await page.context().newCDPSession(page)
  try {
    await cdp.send('Accessibility.enable')
    const { nodes } = await cdp.send('Accessibility.getFullAXTree')
    const found = []
    for (const node of nodes) {
      if (node.ignored || !CONTROL_ROLES.has(node.role?.value)) continue
      const name = String(node.name?.value ?? '').trim()
      if (/\p{L}/u.test(name) && !nameFromPlaceholder(node)) continue
      let where = ''
      if (node.backendDOMNodeId) {
        const { object } = await cdp.send('DOM.resolveNode', { backendNodeId: node.backendDOMNodeId })
        const { result } = await cdp.send('Runtime.callFunctionOn', {
          objectId: object.objectId,
          returnByValue: true,
          functionDeclaration:
            'function () { const held = this.closest("[data-testid]"); return this.tagName.toLowerCase() + (held ? " in " + held.dataset.testid : "") }',
        })
        where = result.value
      }
      found.push(`${node.role.value}: ${where}` + (name ? ` named "${name}"` : ''))
    }
    return found
  } finally {
    await cdp.detach()
  }
}

// The role, name and value Chromium's accessibility tree gives the element `selector` finds.
export async function accessibleOf(page, selector) {
  const cdp = await page.context().newCDPSession(page)
  try {
    await cdp.send('Accessibility.enable')
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 })
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector })
    if (!nodeId) return null
    const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false })
    const node = nodes.find((n) => !n.ignored) ?? nodes[0]
    return { role: node.role?.value ?? '', name: String(node.name?.value ?? '').trim(), value: String(node.value?.value ?? '').trim() }
  } finally {
    await cdp.detach()
  }
}
