# Reads the record unit tables (markdown, first argument) and writes (second argument), for every
# code of the primary VIF, the 0xFD and 0xFB extension tables and the VIFE modifiers, the unit
# text, the type codes and the shown value of a 16-bit raw value 1234 under that code.
import re, sys
from decimal import Decimal

src = open(sys.argv[1], encoding='utf-8').read().split('\n')

def rows(start, stop):
    out = []
    on = False
    for line in src:
        if line.startswith(start): on = True; continue
        if on and line.startswith(stop): break
        if on and line.startswith('| 0x'): out.append([c.strip() for c in line.strip('|').split('|')])
    return out

def codes(cell):
    xs = []
    for part in cell.split(','):
        part = part.strip()
        m = re.fullmatch(r'0x([0-9A-F]{2})-0x([0-9A-F]{2})', part)
        if m: xs += list(range(int(m[1], 16), int(m[2], 16) + 1)); continue
        m = re.fullmatch(r'0x([0-9A-F]{2})', part)
        if m: xs.append(int(m[1], 16)); continue
        raise ValueError(cell)
    return xs

def texts_for(cell, xs):
    t = re.findall(r'"([^"]*)"', cell)
    if 'by m' in cell: return {x: t[x & 3] for x in xs}
    if len(t) == len(xs): return dict(zip(xs, t))
    if len(t) == 1: return {x: t[0] for x in xs}
    if len(t) == 0: return {x: '' for x in xs}
    # texts for the last codes of a range (0x31-0x33 has three texts for m = 1..3)
    if len(t) < len(xs): return {x: t[(x & 3) - (4 - len(t))] for x in xs}
    raise ValueError(cell)

def exponent(cell, x):
    n, m = x & 7, x & 3
    e = cell.replace('−', '-').replace('AND', '&')
    if e in ('—', ''): return 0
    return eval(e, {}, {'n': n, 'm': m, 'x': x})

def typecodes(cell, xs):
    m = re.fullmatch(r'(\d+)-(\d+)', cell)
    if m: return {x: int(m[1]) + i for i, x in enumerate(xs)}
    if cell == 'none': return {x: 0 for x in xs}
    return {x: int(cell) for x in xs}

def shown(raw, e):
    d = Decimal(raw).scaleb(e).normalize()
    sign, digits, exp = d.as_tuple()
    adj = d.adjusted()
    ds = ''.join(map(str, digits))
    if adj >= 15 or adj < -5:
        t = ds[0] + ('.' + ds[1:] if len(ds) > 1 else '') + 'E' + str(adj)
    elif exp >= 0:
        t = ds + '0' * exp
    elif adj >= 0:
        t = ds[:adj + 1] + '.' + ds[adj + 1:]
    else:
        t = '0.' + '0' * (-adj - 1) + ds
    return ('-' if sign else '') + t

out = []
def emit(kind, x, text, typ, vife, value):
    esc = text.replace('\\', '\\\\').replace('"', '\\"')
    out.append('{%s, 0x%02X, u8"%s", %d, %d, "%s"},' % (kind, x, esc, typ, vife, value))

RAW = 1234
prim = rows('Primary VIF', 'Dates and times')
for r in prim:
    xs = codes(r[0])
    if r[3] in ('20', '19', '21'): continue  # dates, extension tables, plain-text unit: by code
    if '(none)' in r[1]: tx = {x: '' for x in xs}
    else: tx = texts_for(r[1], xs)
    tc = typecodes(r[3], xs)
    for x in xs:
        if x == 0x7E: continue  # ends the walk
        emit('Primary', x, tx[x], tc[x], 0, shown(RAW, exponent(r[2], x)))

for name, start, stop in (('FD', 'Table 0xFD', 'Table 0xFB'), ('FB', 'Table 0xFB', 'VIFEs (not')):
    seen = set()
    for r in rows(start, stop):
        if r[0] == 'any other': continue
        xs = codes(r[0])
        tx = texts_for(r[1], xs)
        tc = typecodes(r[3], xs)
        for x in xs:
            seen.add(x)
            emit(name, x, tx[x], 19, tc[x], shown(RAW, exponent(r[2], x)))
    for x in range(128):
        if x not in seen: emit(name, x, 'Reserved', 19, 0, shown(RAW, 0))

# VIFE modifiers after VIF 0x96 (Volume m3, exponent 0), 2-byte data 1234 = D2 04.
date = '18/04/06'
vife = {}
def put(x, text, code, kind='none', e=0): vife[x] = (text, code, kind, e)
for r in rows('VIFEs (not', 'Medium texts'):
    cell = r[0]
    t = re.findall(r'"([^"]*)"', r[1])
    code = r[2]
    if cell in ('0x7C', 'any other'): continue
    if cell.startswith('0x42'): continue
    if cell.startswith('0x50') or cell.startswith('0x60') or cell.startswith('0x70') or cell.startswith('0x78'): continue
    if cell == '0x28, 0x29':
        put(0x28, t[0], 78); put(0x29, t[0][:-1] + t[1], 78); continue
    if cell == '0x2A, 0x2B':
        put(0x2A, t[0], 79); put(0x2B, t[0][:-1] + t[1], 79); continue
    xs = codes(cell)
    m = re.fullmatch(r'(\d+)-(\d+)', code)
    kind = 'date' if 'as for 99' in r[3] else ('scale' if 'multiplied by 1000' in r[3] else 'none')
    for i, x in enumerate(xs):
        c = int(m[1]) + i if m else int(code)
        txt = t[i] if len(t) == len(xs) else t[0]
        put(x, txt, c, kind, 3 if kind == 'scale' else 0)
lims = ['Begin of First', 'End of First', 'Begin of Last', 'End of Last']
for i, x in enumerate([0x42, 0x43, 0x46, 0x47]):
    put(x, ' - Date(/Time) of %s Lower Limit Exceed' % lims[i], 99, 'date')
for i, x in enumerate([0x4A, 0x4B, 0x4E, 0x4F]):
    put(x, ' - Date(/Time) of %s Upper Limit Exceed' % lims[i], 99, 'date')
k = 0
for lu in ('Lower', 'Upper'):
    for fl in ('First', 'Last'):
        for d in range(4):
            put(0x50 + k, ' - Duration %02d of %s %s Limit Exceed' % (d, fl, lu), 100); k += 1
for i, x in enumerate(range(0x60, 0x68)):
    put(x, ' - Duration %02d of %s' % (i & 3, 'First' if i < 4 else 'Last'), 101)
for x in range(0x70, 0x78):
    put(x, ' - Moltiplicative Correction Factor: 10^(%d)' % ((x & 7) - 6), 103, 'scale', (x & 7) - 6)
for x in range(0x78, 0x7C):
    put(x, ' - Additive Correction Constant: 10^(%d) * Unit of VIF' % ((x & 3) - 3), 104, 'scale', (x & 3) - 3)
for x in range(128):
    if x == 0x7C: continue
    text, code, kind, e = vife.get(x, (' - Reserved', 0, 'none', 0))
    value = date if kind == 'date' else shown(RAW, e)
    emit('Vife', x, 'Volume m3' + text, 2, code, value)

open(sys.argv[2], 'w', encoding='utf-8').write('\n'.join(out) + '\n')
print(len(out), 'codes')
