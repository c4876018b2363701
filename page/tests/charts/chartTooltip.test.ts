import { describe, expect, it } from 'vitest'
import { renderTooltip } from '../../src/charts/chartTooltip'
import { readThemeColor } from '../../src/charts/readThemeColor'

describe('renderTooltip', () => {
  it('writes outside text as text, never as markup', () => {
    const box = document.createElement('div')
    renderTooltip(box, [
      { parts: [{ text: '2024.01.02 10:00' }], opacity: 0.65 },
      { parts: [{ text: '●', color: '#ff0000' }, { text: ' <img src=x onerror=alert(1)>: ' }, { text: '12.50', bold: true }] },
    ])
    expect(box.querySelector('img')).toBeNull()
    expect(box.children).toHaveLength(2)
    expect(box.textContent).toBe('2024.01.02 10:00● <img src=x onerror=alert(1)>: 12.50')
    expect((box.children[0] as HTMLElement).style.opacity).toBe('0.65')
    expect(box.querySelector('b')?.textContent).toBe('12.50')
  })

  it('replaces what an earlier call wrote', () => {
    const box = document.createElement('div')
    renderTooltip(box, [{ parts: [{ text: 'a' }] }, { parts: [{ text: 'b' }] }])
    renderTooltip(box, [{ parts: [{ text: 'c' }] }])
    expect(box.textContent).toBe('c')
  })
})

describe('readThemeColor', () => {
  it('takes the style variable without blanks, else the fallback', () => {
    document.documentElement.style.setProperty('--accent', '  #123456 ')
    expect(readThemeColor('--accent', '#5e6ad2')).toBe('#123456')
    expect(readThemeColor('--no-such-colour', '#5e6ad2')).toBe('#5e6ad2')
  })
})
