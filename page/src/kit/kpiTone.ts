// The five accent tones of a figure tile.
export type Tone = 'a' | 'b' | 'c' | 'd' | 'e'
