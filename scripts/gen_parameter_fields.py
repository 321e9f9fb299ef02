#!/usr/bin/env python3
"""Generates the parameter record T_ParameterRec and its C accessors from one table.

    gen_parameter_fields.py ParameterFields.tsv <output folder>

Writes ParameterRecFields.h (the record and the accessor declarations),
ParameterRecFields.cpp (the accessors, the defaults, the field list and the preference
keys), ParameterRecBridge.inc (the preferences bridge's properties by name) and
ParameterRecChecks.inc (checks over every field and accessor, for the tests).

The table has one row per field, in record order, with tab-separated columns:
  field      the field's name
  type       int64 int32 int16 int8 uint32 uint8 double RGBColor Point CGPoint Str255 FSRef URL
  count      empty for one value, n for an array, RxC for a row-major matrix
  default    the value after the defaults are assigned; 0 means nothing assigns the field.
             A number; fix:<x> a 16.16 value; '<4 chars>' a four-character code;
             rgb8:r,g,b 8-bit components (stored times 257); rgbf:r,g,b;... fractions of
             full intensity per element; a,b,c the first elements of an array (the rest 0);
             all:<n> every element; pt:v,h;... points; xy:x,y;... pairs of doubles;
             str:a|b|... Pascal strings
  reset      R when the factory reset sets the field
  accessors  name:kind ..., where kind is one of the accessor kinds below, optionally
             with [i] (element, index first), [vi] (element, value first), [r][c] (matrix
             element), @k (fixed element k) and >field (a second field written or read too)
  key        the preference key; - for none; k1|k2 one key per element; +suffix when the
             storage appends a suffix; #n when a block key stores only the first n bytes
  bridge     empty when the bridge property is the field's name; none; or its selectors
  meaning    what the field holds
"""
import os
import re
import sys

CTYPE = {
    'int64': 'SInt64', 'int32': 'SInt32', 'int16': 'SInt16', 'int8': 'SInt8',
    'uint32': 'UInt32', 'uint8': 'UInt8', 'double': 'double', 'RGBColor': 'RGBColor',
    'Point': 'Point', 'CGPoint': 'CGPoint', 'Str255': 'Str255', 'FSRef': 'FSRef',
    'URL': 'ParameterURLRef',
}
INTEGER_TYPES = {'int64', 'int32', 'int16', 'int8', 'uint32', 'uint8'}
WIDTH_KIND_TYPE = {'i16': ('int16', 'SInt16'), 'i32': ('int32', 'SInt32'),
                   'u8': ('uint8', 'UInt8'), 'u32': ('uint32', 'UInt32')}
# Getter kinds answering 0 or 1, and setter kinds storing a flag.
BOOL_GETTERS = {'is1', 'not0', 'is0', 'not4', 'clamp'}
BOOL_SETTERS = {'flag', 'not1', 'is1'}


class Field:
    def __init__(self, cells, line):
        (self.name, self.type, self.count, self.default, self.reset, acc, self.key,
         self.bridge, self.meaning) = cells
        self.line = line
        if self.type not in CTYPE:
            fail(line, 'unknown type %s' % self.type)
        self.dims = [int(x) for x in self.count.split('x')] if self.count else []
        self.accessors = []
        for item in acc.split():
            name, _, kind = item.partition(':')
            self.accessors.append(Accessor(self, name, kind, line))

    @property
    def n(self):
        r = 1
        for d in self.dims:
            r *= d
        return r

    def decl(self):
        t = CTYPE[self.type]
        return '%s %s%s;' % (t, self.name, ''.join('[%d]' % d for d in self.dims))

    def stored(self):
        """The stored default of every element, as Python values (None: nothing assigns)."""
        d, t, n = self.default, self.type, self.n
        if d == '0':
            return None
        if d.startswith('all:'):
            return [scalar(t, d[4:], self.line)] * n
        if d.startswith('rgb8:'):
            c = [int(x) * 257 for x in d[5:].split(',')]
            return [tuple(c)] * n
        if d.startswith('rgbf:'):
            els = [tuple(round(float(x) * 65535) for x in e.split(',')) for e in d[5:].split(';')]
            return pad(els, n, (0, 0, 0), self.line)
        if d.startswith('pt:'):
            els = [tuple(int(x) for x in e.split(',')) for e in d[3:].split(';')]
            return pad(els, n, (0, 0), self.line)
        if d.startswith('xy:'):
            els = [tuple(float(x) for x in e.split(',')) for e in d[3:].split(';')]
            return pad(els, n, (0.0, 0.0), self.line)
        if d.startswith('str:'):
            return pad(d[4:].split('|'), n, '', self.line)
        els = [scalar(t, x, self.line) for x in d.split(',')]
        if n == 1 and len(els) == 1:
            return els
        return pad(els, n, 0, self.line)


class Accessor:
    def __init__(self, field, name, kind, line):
        self.field, self.name, self.line = field, name, line
        self.partner = None
        if '>' in kind:
            kind, self.partner = kind.split('>')
        self.element = None
        m = re.fullmatch(r'(\w+)@(\d+)', kind)
        if m:
            kind, self.element = m.group(1), int(m.group(2))
        m = re.fullmatch(r'(\w+)((?:\[\w+\])*)', kind)
        if not m:
            fail(line, 'bad accessor kind %s' % kind)
        self.kind, self.index = m.group(1), m.group(2)
        self.is_getter = name.startswith('getParam')
        if not self.is_getter and not name.startswith('setParam'):
            fail(line, 'accessor %s is neither getParam nor setParam' % name)


def fail(line, msg):
    sys.exit('ParameterFields.tsv:%d: %s' % (line, msg))


def pad(els, n, zero, line):
    if len(els) > n:
        fail(line, 'more default elements than the field holds')
    return els + [zero] * (n - len(els))


def scalar(t, text, line):
    if text.startswith('fix:'):
        x = float(text[4:])
        return int(x * 65536.0 + (-0.5 if x < 0 else 0.5))
    if re.fullmatch(r"'.{4}'", text):
        return int.from_bytes(text[1:5].encode('latin-1'), 'big')
    if t == 'double':
        return float(text)
    try:
        return int(text)
    except ValueError:
        fail(line, 'bad default %s' % text)


def read_table(path):
    fields = []
    with open(path, encoding='utf-8') as f:
        header = f.readline().rstrip('\n').split('\t')
        if header[:9] != ['field', 'type', 'count', 'default', 'reset', 'accessors', 'key',
                          'bridge', 'meaning']:
            fail(1, 'unexpected header')
        for i, line in enumerate(f, start=2):
            cells = line.rstrip('\n').split('\t')
            if len(cells) < 9:
                fail(i, 'expected 9 columns')
            fields.append(Field(cells[:9], i))
    names = set()
    for fld in fields:
        if fld.name in names:
            fail(fld.line, 'field %s twice' % fld.name)
        names.add(fld.name)
    seen = set()
    for fld in fields:
        for a in fld.accessors:
            if a.name in seen:
                fail(a.line, 'accessor %s twice' % a.name)
            seen.add(a.name)
            if a.partner and a.partner not in names:
                fail(a.line, 'unknown field %s' % a.partner)
    return fields


# ----------------------------------------------------------------------------------------
# Accessor signatures and bodies


def value_type(a):
    """C++ type of the value an accessor answers or takes."""
    f, k = a.field, a.kind
    if k in WIDTH_KIND_TYPE:
        want, ctype = WIDTH_KIND_TYPE[k]
        if f.type != want:
            fail(a.line, '%s on a %s field' % (k, f.type))
        return ctype
    if k in ('dbl', 'fix', 'fix64', 'pair'):
        return 'double'
    if k == 'rgb':
        return 'RGBColor'
    if k in ('code', 'char', 'pstr', 'url'):
        return 'std::string' if a.is_getter else 'std::string_view'
    return 'SInt32'


def element_ref(a, index_expr):
    f = a.field
    if a.element is not None:
        return 'p->%s[%d]' % (f.name, a.element)
    if a.index:
        return 'p->%s[%s]' % (f.name, index_expr)
    return 'p->%s' % f.name


def signature(a):
    f, k, vt = a.field, a.kind, value_type(a)
    rec = 'const T_ParameterRec* p' if a.is_getter and k != 'clamp' else 'T_ParameterRec* p'
    if k == 'special':
        return ('SInt32 %s(%s)' % (a.name, rec) if a.is_getter
                else 'void %s(T_ParameterRec* p, SInt32 value)' % a.name)
    if k == 'fsref':
        return ('void %s(const T_ParameterRec* p, FSRef* out)' % a.name if a.is_getter
                else 'void %s(T_ParameterRec* p, const FSRef* in)' % a.name)
    if k == 'ptr':
        return 'const SInt32* %s(const T_ParameterRec* p)' % a.name
    if k == 'matrix':
        return 'void %s(T_ParameterRec* p, const SInt32 values[9])' % a.name
    if k == 'points':
        return 'void %s(const T_ParameterRec* p, double pairs[8])' % a.name
    if k == 'pair':
        return ('void %s(const T_ParameterRec* p, int index, double* width, double* height)'
                % a.name if a.is_getter else
                'void %s(T_ParameterRec* p, double width, double height, int index)' % a.name)
    if a.is_getter:
        args = {'': '', '[i]': ', int index', '[r][c]': ', int row, int column'}[a.index]
        return '%s %s(%s%s)' % (vt, a.name, rec, args)
    if a.index == '[i]':
        return 'void %s(T_ParameterRec* p, int index, %s value)' % (a.name, vt)
    if a.index == '[vi]':
        return 'void %s(T_ParameterRec* p, %s value, int index)' % (a.name, vt)
    if a.index == '[r][c]':
        return 'void %s(T_ParameterRec* p, %s value, int row, int column)' % (a.name, vt)
    return 'void %s(T_ParameterRec* p, %s value)' % (a.name, vt)


def getter_expr(a, ref):
    f, k = a.field, a.kind
    if k == 'low32':
        if f.type != 'int64':
            fail(a.line, 'low32 on a %s field' % f.type)
        return 'low32(%s)' % ref
    if k in WIDTH_KIND_TYPE or k in ('dbl', 'rgb'):
        return ref
    if k == 'fix':
        return 'Fix2X(Fixed(low32(%s)))' % ref
    if k == 'is1':
        return '%s == 1 ? 1 : 0' % ref
    if k == 'not0':
        return '%s != 0 ? 1 : 0' % ref
    if k == 'is0':
        return '%s == 0 ? 1 : 0' % ref
    if k == 'not4':
        return '%s != 4 ? 1 : 0' % ref
    if k == 'const':
        return '2'
    if k == 'zero':
        return '0'
    if k == 'code':
        return 'codeString(%s)' % ref
    if k == 'char':
        return 'charString(%s)' % ref
    if k == 'pstr':
        return 'stringWithPascalString(%s)' % ref
    if k == 'url':
        return 'readParameterURLMember(&%s)' % ref
    fail(a.line, 'no getter of kind %s' % k)


def setter_stmt(a, ref):
    f, k = a.field, a.kind
    if k in ('low32', 'dbl', 'rgb') or k in WIDTH_KIND_TYPE:
        return '%s = value;' % ref
    if k in ('fix', 'fix64'):
        return '%s = fixFromDouble(value);' % ref
    if k == 'flag':
        return '%s = value != 0 ? 1 : 0;' % ref
    if k == 'is1':
        return '%s = value == 1 ? 1 : 0;' % ref
    if k == 'not1':
        return '%s = value == 1 ? 0 : 1;' % ref
    if k == 'both':
        return '%s = value;\n  p->%s = value;' % (ref, a.partner)
    if k == 'code':
        return 'setCode(&%s, value);' % ref
    if k == 'char':
        return 'setChar(&%s, value);' % ref
    if k == 'pstr':
        return 'setPascal(%s, value);' % ref
    if k == 'url':
        return 'setParameterURLMember(&%s, value);' % ref
    fail(a.line, 'no setter of kind %s' % k)


def definition(a):
    f, k = a.field, a.kind
    sig = signature(a)
    if k == 'special':
        return None  # hand-written
    if k == 'clamp':
        body = ('  if (p->%s >= 2) {\n    p->%s = 1;\n    return 1;\n  }\n  return low32(p->%s);'
                % (f.name, f.name, f.name))
        return '%s {\n%s\n}\n' % (sig, body)
    if k in ('const', 'zero'):
        return '%s {\n  (void)p;\n  return %s;\n}\n' % (sig, getter_expr(a, ''))
    if k == 'fsref':
        if a.is_getter:
            return '%s {\n  std::memcpy(out, &p->%s, sizeof(FSRef));\n}\n' % (sig, f.name)
        return ('%s {\n  if (in)\n    std::memcpy(&p->%s, in, sizeof(FSRef));\n'
                '  else\n    std::memset(&p->%s, 0, sizeof(FSRef));\n}\n' % (sig, f.name, f.name))
    if k == 'ptr':
        return '%s {\n  return &p->%s[0][0];\n}\n' % (sig, f.name)
    if k == 'matrix':
        return ('%s {\n  std::memcpy(p->%s, values, sizeof p->%s);\n}\n' % (sig, f.name, f.name))
    if k == 'points':
        return ('%s {\n  for (int i = 0; i < %d; ++i)\n    pairs[i] = double(p->%s[i]);\n}\n'
                % (sig, f.n, f.name))
    if k == 'pair':
        g = a.partner
        if a.is_getter:
            return ('%s {\n  if (index < 0 || index >= %d) {\n    *width = *height = 0;\n'
                    '    return;\n  }\n  *width = double(p->%s[index]);\n'
                    '  *height = double(p->%s[index]);\n}\n' % (sig, f.n, f.name, g))
        return ('%s {\n  if (index < 0 || index >= %d)\n    return;\n'
                '  p->%s[index] = truncatedInt64(width);\n'
                '  p->%s[index] = truncatedInt64(height);\n}\n' % (sig, f.n, f.name, g))
    if a.index == '[r][c]':
        rows, cols = f.dims
        guard = 'row < 0 || row >= %d || column < 0 || column >= %d' % (rows, cols)
        ref = 'p->%s[row][column]' % f.name
        if a.is_getter:
            return '%s {\n  if (%s)\n    return 0;\n  return %s;\n}\n' % (sig, guard, getter_expr(a, ref))
        return '%s {\n  if (%s)\n    return;\n  %s\n}\n' % (sig, guard, setter_stmt(a, ref))
    if a.index:
        guard = 'index < 0 || index >= %d' % f.n
        ref = element_ref(a, 'index')
        if a.is_getter:
            zero = '{}' if value_type(a) == 'RGBColor' else '0'
            return '%s {\n  if (%s)\n    return %s;\n  return %s;\n}\n' % (
                sig, guard, zero, getter_expr(a, ref))
        return '%s {\n  if (%s)\n    return;\n  %s\n}\n' % (sig, guard, setter_stmt(a, ref))
    ref = element_ref(a, None)
    if a.is_getter:
        return '%s {\n  return %s;\n}\n' % (sig, getter_expr(a, ref))
    return '%s {\n  %s\n}\n' % (sig, setter_stmt(a, ref))


# ----------------------------------------------------------------------------------------
# C++ literals


def pascal_literal(s):
    b = s.encode('utf-8')
    return '"\\x%02x%s"' % (len(b), ''.join('\\x%02x' % c for c in b))


def cpp_value(t, v):
    if t == 'RGBColor':
        return '(RGBColor{%d, %d, %d})' % v
    if t == 'Point':
        return '(Point{%d, %d})' % v
    if t == 'CGPoint':
        return '(CGPoint{%r, %r})' % v
    if t == 'double':
        return repr(float(v))
    if t == 'uint32':
        return '0x%08Xu' % v
    if t == 'int64':
        return 'SInt64(%d)' % v
    return '%s(%d)' % (CTYPE[t], v)


def assign_defaults(fields):
    out = []
    for f in fields:
        vals = f.stored()
        if vals is None:
            continue
        if f.type == 'Str255':
            for i, s in enumerate(vals):
                if s:
                    out.append('  std::memcpy(p->%s[%d], %s, %d);'
                               % (f.name, i, pascal_literal(s), len(s.encode()) + 1))
            continue
        if not f.dims:
            out.append('  p->%s = %s;' % (f.name, cpp_value(f.type, vals[0])))
            continue
        flat = '&p->%s%s' % (f.name, '[0]' * len(f.dims))
        if len(set(vals)) == 1:
            out.append('  std::fill_n(%s, %d, %s);' % (flat, f.n, cpp_value(f.type, vals[0])))
        else:
            out.append('  {\n    static const %s values[%d] = {%s};\n    std::copy_n(values, %d, %s);\n  }'
                       % (CTYPE[f.type], f.n, ', '.join(cpp_value(f.type, v) for v in vals),
                          f.n, flat))
    return '\n'.join(out)


def c_string(s):
    return '"%s"' % s.replace('\\', '\\\\').replace('"', '\\"')


# ----------------------------------------------------------------------------------------
# Checks for the tests: every field's default and every setter/getter pair


def low32_py(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= 1 << 31 else v


def getter_answer(a, stored):
    """What a getter answers for a stored element value, as a C++ expression."""
    k = a.kind
    if k == 'low32':
        return '%d' % low32_py(stored)
    if k in ('i16', 'i32', 'u8'):
        return '%s(%d)' % (WIDTH_KIND_TYPE[k][1], stored)
    if k == 'u32':
        return '0x%08Xu' % stored
    if k == 'dbl':
        return repr(float(stored))
    if k == 'fix':
        return repr(low32_py(stored) / 65536.0)
    if k == 'rgb':
        return '(RGBColor{%d, %d, %d})' % stored
    if k == 'is1':
        return '%d' % (stored == 1)
    if k == 'not0':
        return '%d' % (stored != 0)
    if k == 'is0':
        return '%d' % (stored == 0)
    if k == 'not4':
        return '%d' % (stored != 4)
    if k == 'const':
        return '2'
    if k == 'zero':
        return '0'
    if k == 'clamp':
        return '%d' % (1 if stored >= 2 else low32_py(stored))
    if k == 'code':
        return 'std::string("%s", 4)' % ''.join('\\x%02x' % b for b in stored.to_bytes(4, 'big'))
    if k == 'char':
        return 'std::string(1, char(%d))' % stored
    return None


def default_checks(f):
    """C++ statements checking the field's defaults, through its getters where it has any."""
    vals = f.stored()
    zero = {'RGBColor': (0, 0, 0), 'Point': (0, 0), 'CGPoint': (0.0, 0.0), 'Str255': '',
            'URL': None, 'FSRef': None}.get(f.type, 0)
    if vals is None:
        vals = [zero] * f.n
    out = []
    getters = [a for a in f.accessors if a.is_getter and a.kind != 'special']
    for a in getters:
        k = a.kind
        if k == 'url':
            out.append('EXPECT_EQ(%s(p), "");' % a.name)
        elif k == 'fsref':
            out.append('{ FSRef r; std::memset(&r, 0xA5, sizeof r); %s(p, &r); '
                       'EXPECT_TRUE(isZero(&r, sizeof r)); }' % a.name)
        elif k == 'pstr':
            out.append('EXPECT_EQ(%s(p), %s);' % (a.name, c_string(vals[0])))
        elif k == 'ptr':
            out.append('EXPECT_EQ(std::vector<SInt32>(%s(p), %s(p) + 9), (std::vector<SInt32>{%s}));'
                       % (a.name, a.name, ', '.join(str(v) for v in vals)))
        elif k == 'points':
            out.append('{ double d[8]; %s(p, d); EXPECT_EQ(std::vector<double>(d, d + 8), '
                       '(std::vector<double>{%s})); }'
                       % (a.name, ', '.join(repr(float(v)) for v in vals)))
        elif k == 'pair':
            g = next(x for x in FIELDS if x.name == a.partner)
            gv = g.stored() or [0] * g.n
            for i in range(f.n):
                out.append('{ double w = -1, h = -1; %s(p, %d, &w, &h); EXPECT_EQ(w, %r); '
                           'EXPECT_EQ(h, %r); }' % (a.name, i, float(vals[i]), float(gv[i])))
        elif a.element is not None:
            out.append('EXPECT_EQ(%s(p), %s);' % (a.name, getter_answer(a, vals[a.element])))
        elif a.index == '[r][c]':
            rows, cols = f.dims
            for r in range(rows):
                for c in range(cols):
                    out.append('EXPECT_EQ(%s(p, %d, %d), %s);'
                               % (a.name, r, c, getter_answer(a, vals[r * cols + c])))
        elif a.index:
            for i in range(f.n):
                out.append('EXPECT_EQ(%s(p, %d), %s);' % (a.name, i, getter_answer(a, vals[i])))
        else:
            ans = getter_answer(a, vals[0])
            if ans is None:
                fail(a.line, 'no default check for kind %s' % k)
            out.append('EXPECT_EQ(%s(p), %s);' % (a.name, ans))
    # The stored elements themselves, also where a getter answers less than the field holds.
    flat = '(&p->%s%s)' % (f.name, '[0]' * len(f.dims))
    for i, v in enumerate(vals):
        el = '%s[%d]' % (flat, i)
        if f.type == 'Str255':
            out.append('EXPECT_EQ(stringWithPascalString(%s), %s);' % (el, c_string(v)))
        elif f.type == 'CGPoint':
            out.append('EXPECT_EQ(%s.x, %r); EXPECT_EQ(%s.y, %r);' % (el, v[0], el, v[1]))
        elif f.type in ('URL', 'FSRef'):
            out.append('EXPECT_TRUE(isZero(&%s, sizeof %s));' % (el, el))
        else:
            out.append('EXPECT_EQ(%s, %s);' % (el, cpp_value(f.type, v)))
    return out


SAMPLE = {
    'low32': ['-123456789', '2147483647'], 'i16': ['SInt16(-12345)'], 'i32': ['SInt32(-1234567)'],
    'u8': ['UInt8(201)'], 'u32': ['0xDEADBEEFu'], 'dbl': ['-1234.5'], 'fix': ['-2.75', '300.25'],
    'fix64': ['-2.75', '300.25'], 'rgb': ['(RGBColor{1, 2, 65535})'], 'code': ['"ABCD"'],
    'char': ['"x"'], 'pstr': ['"Gr\\u00fc\\u00dfe"'], 'both': ['-123456789'], 'url': ['"/images/profiles/printer.icc"'],
}


def roundtrip_checks(f):
    """(name, statements) per setter/getter pair of the field."""
    out = []
    getters = {a.name[len('getParam'):]: a for a in f.accessors if a.is_getter}
    for s in f.accessors:
        if s.is_getter:
            continue
        g = getters.get(s.name[len('setParam'):])
        if g is None or g.kind in ('const', 'zero', 'special'):
            continue
        if s.kind == 'special' and g.kind not in BOOL_GETTERS:
            continue
        name = '%s/%s' % (s.name, g.name)
        stmts = []
        if g.kind == 'fsref':
            stmts.append('FSRef in; for (std::size_t i = 0; i < sizeof in; ++i) '
                         'reinterpret_cast<UInt8*>(&in)[i] = UInt8(i + 1); FSRef out{}; '
                         '%s(p, &in); %s(p, &out); EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);'
                         % (s.name, g.name))
        elif g.kind == 'ptr':
            continue
        elif s.kind == 'pair':
            stmts.append('%s(p, 16.9, 9.2, %d); double w = 0, h = 0; %s(p, %d, &w, &h); '
                         'EXPECT_EQ(w, 16.0); EXPECT_EQ(h, 9.0);' % (s.name, f.n - 1, g.name, f.n - 1))
        elif g.kind in BOOL_GETTERS or s.kind in BOOL_SETTERS:
            for v in (1, 0):
                if s.index:
                    sa = '(p, %d, %d)' % (v, f.n - 1) if s.index == '[vi]' else '(p, %d, %d)' % (f.n - 1, v)
                    stmts.append('%s%s; EXPECT_EQ(%s(p, %d), %d);' % (s.name, sa, g.name, f.n - 1, v))
                else:
                    stmts.append('%s(p, %d); EXPECT_EQ(%s(p), %d);' % (s.name, v, g.name, v))
        else:
            samples = SAMPLE.get(s.kind)
            if samples is None:
                fail(s.line, 'no sample value for kind %s' % s.kind)
            for v in samples:
                if s.index == '[r][c]':
                    r, c = f.dims[0] - 1, f.dims[1] - 1
                    stmts.append('%s(p, %s, %d, 0); EXPECT_EQ(%s(p, %d, 0), %s);'
                                 % (s.name, v, r, g.name, r, v))
                    stmts.append('%s(p, %s, 0, %d); EXPECT_EQ(%s(p, 0, %d), %s);'
                                 % (s.name, v, c, g.name, c, v))
                elif s.index:
                    for i in (0, f.n - 1):
                        sa = '(p, %s, %d)' % (v, i) if s.index == '[vi]' else '(p, %d, %s)' % (i, v)
                        stmts.append('%s%s; EXPECT_EQ(%s(p, %d), %s);' % (s.name, sa, g.name, i, v))
                elif g.kind in ('code', 'char', 'pstr', 'url'):
                    stmts.append('%s(p, %s); EXPECT_EQ(%s(p), %s);' % (s.name, v, g.name, v))
                else:
                    stmts.append('%s(p, %s); EXPECT_EQ(%s(p), %s);' % (s.name, v, g.name, v))
        out.append((name, stmts))
    return out


# ----------------------------------------------------------------------------------------
# Preference keys


# Bytes of the numbers a block field is made of (1: plain bytes).
UNIT = {'int64': 8, 'int32': 4, 'int16': 2, 'int8': 1, 'uint32': 4, 'uint8': 1,
        'double': 8, 'RGBColor': 2, 'Point': 2, 'CGPoint': 8, 'Str255': 1}
SCALAR_KIND = {'int64': 'integer64', 'int16': 'integer16', 'int8': 'integer8', 'uint8': 'flag8',
               'int32': 'fixed', 'double': 'real', 'RGBColor': 'color', 'uint32': 'fourCharCode',
               'Str255': 'pascalString', 'URL': 'fileURL'}
ELEMENT_SIZE = {'int64': 8, 'int32': 4, 'int16': 2, 'int8': 1, 'uint32': 4, 'uint8': 1,
                'double': 8, 'RGBColor': 6, 'Point': 4, 'CGPoint': 16, 'Str255': 256}


def preference_keys(fields):
    """(key, field, kind, offset expression, length, unit, suffix) in record order."""
    out = []
    for f in fields:
        key = f.key
        if key == '-':
            continue
        suffix = key.endswith('+suffix')
        if suffix:
            key = key[:-len('+suffix')]
        length = None
        m = re.fullmatch(r'(.*)#(\d+)', key)
        if m:
            key, length = m.group(1), int(m.group(2))
        full = 'sizeof(T_ParameterRec::%s)' % f.name
        if '|' in key:
            keys = key.split('|')
            if len(keys) != f.n or f.type not in SCALAR_KIND or f.type == 'URL':
                fail(f.line, 'one key per element needs a scalar element type and %d keys' % f.n)
            for i, k in enumerate(keys):
                out.append((k, f.name, SCALAR_KIND[f.type],
                            'offsetof(T_ParameterRec, %s) + %d' % (f.name, i * ELEMENT_SIZE[f.type]),
                            str(ELEMENT_SIZE[f.type]), 1, False))
            continue
        if f.dims or suffix or length is not None:
            if f.type not in UNIT:
                fail(f.line, 'no block layout for %s' % f.type)
            if length is not None and length > f.n * ELEMENT_SIZE[f.type]:
                fail(f.line, 'block length beyond the field')
            out.append((key, f.name, 'block', 'offsetof(T_ParameterRec, %s)' % f.name,
                        str(length) if length is not None else full, UNIT[f.type], suffix))
            continue
        if f.type not in SCALAR_KIND:
            fail(f.line, 'no preference kind for %s' % f.type)
        out.append((key, f.name, SCALAR_KIND[f.type], 'offsetof(T_ParameterRec, %s)' % f.name,
                    full, 1, False))
    seen = set()
    for k in out:
        if k[0] in seen:
            fail(0, 'preference key "%s" twice' % k[0])
        seen.add(k[0])
    return out


# ----------------------------------------------------------------------------------------
# Bridge properties: each plain property of the preferences bridge with the C accessors
# it goes through. Fields without bridge selectors give a property named after the
# field; listed selectors are matched to the field's accessors by name; irregular
# selectors (no accessor of that name, indexed members) are left to hand-written code.


def cap(name):
    return name[:1].upper() + name[1:]


SCALAR_ACCESSORS = {'low32', 'i16', 'i32', 'u8', 'u32', 'dbl', 'fix', 'fix64', 'rgb', 'code',
                    'char', 'pstr', 'url', 'flag', 'is1', 'not0', 'is0', 'not4', 'clamp', 'const',
                    'zero', 'not1', 'both', 'special'}


def bridge_properties(fields):
    props = []
    for f in fields:
        if f.bridge == 'none':
            continue
        by_name = {a.name.lower(): a for a in f.accessors
                   if not a.index and a.kind in SCALAR_ACCESSORS}
        if f.bridge:
            getters = [x[1:] for x in f.bridge.split() if x.startswith('-') and ':' not in x]
        else:
            getters = [f.name]
        for g in getters:
            acc = None
            for base in (g, g[2:] if g.startswith('is') else None, g[3:] if g.startswith('get') else None):
                if base and ('getparam' + base.lower()) in by_name:
                    acc = by_name['getparam' + base.lower()]
                    break
            if acc is None:
                continue  # an irregular member, or a field without accessors
            setter = by_name.get('setparam' + acc.name[len('getParam'):].lower())
            props.append((g, acc, setter))
    names = set()
    for g, _, _ in props:
        if g in names:
            fail(0, 'bridge property %s twice' % g)
        names.add(g)
    return props


def bridge_value_kind(a):
    vt = value_type(a)
    if vt == 'double':
        return 'real'
    if vt == 'RGBColor':
        return 'color'
    if vt.startswith('std::string'):
        return 'string'
    return 'integer'


BRIDGE_GET = {
    'integer': 'return PropertyValue(std::int64_t(%s(p)));',
    'real': 'return PropertyValue(double(%s(p)));',
    'color': 'return colorValue(%s(p));',
    'string': 'return PropertyValue(%s(p));',
}
BRIDGE_SET = {
    'integer': '%s(p, %s(integerOfValue(v)));',
    'real': '%s(p, doubleOfValue(v));',
    'color': '%s(p, colorOfValue(v));',
    'string': '%s(p, stringOfValue(v));',
}


def bridge_source(fields):
    lines, table = [], []
    for i, (key, g, s) in enumerate(bridge_properties(fields)):
        kind = bridge_value_kind(g)
        lines.append('PropertyValue get%d(T_ParameterRec* p) { %s }' % (i, BRIDGE_GET[kind] % g.name))
        setter = 'nullptr'
        if s is not None:
            setter = 'generated::set%d' % i
            stmt = (BRIDGE_SET[kind] % (s.name, value_type(s)) if kind == 'integer'
                    else BRIDGE_SET[kind] % s.name)
            lines.append('void set%d(T_ParameterRec* p, const PropertyValue& v) { %s }' % (i, stmt))
        table.append('    {"%s", generated::get%d, %s},' % (key, i, setter))
    return ('// Generated from Backend/Shared/Preferences/ParameterFields.tsv by\n'
            '// scripts/gen_parameter_fields.py: the bridge\'s plain properties by name.\n'
            'namespace generated {\n%s\n}  // namespace generated\n\n'
            'const BridgeProperty kBridgeProperties[] = {\n%s\n};\n'
            % ('\n'.join(lines), '\n'.join(table)))


# ----------------------------------------------------------------------------------------
# Output


HEADER = '''\
// Generated from Backend/Shared/Preferences/ParameterFields.tsv by
// scripts/gen_parameter_fields.py: edit the table, not this file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Backend/Shared/Preferences/ParameterRecTypes.h"

namespace od {

/// The core's preferences: one flat record of plain values, copied by bytes. The only
/// members pointing outside it are the two URL references, which each record owns.
struct T_ParameterRec {
%(fields)s
};

/// Number of fields of the record (an array counts as one).
inline constexpr std::size_t kParameterFieldCount = %(count)d;

/// One field of the record, in record order.
struct ParameterFieldInfo {
  const char* name;
  std::size_t offset;
  std::size_t size;
  const char* key;  ///< preference key; "-" when the field is not stored
  bool reset;       ///< set by the factory reset
};
extern const ParameterFieldInfo kParameterFields[kParameterFieldCount];

/// How a stored field's value is kept under its preference key.
enum class PreferenceValueKind {
  integer64,     ///< 64-bit signed number
  integer16,     ///< number; the low 16 bits are read back
  integer8,      ///< number; the low 8 bits are read back
  flag8,         ///< number 1 or 0
  fixed,         ///< 16.16 value kept as a double
  real,          ///< double
  color,         ///< RGBColor as the text "#RRGGBB"
  fourCharCode,  ///< four characters, most significant byte first
  pascalString,  ///< Str255 bytes as Mac Roman text
  block,         ///< the first `length` bytes of the field, numbers little-endian
  fileURL,       ///< a bookmark of the file URL
};

/// One preference key of the record, in the order the save writes them.
struct ParameterPreferenceKey {
  const char* key;     ///< the key text, without the block suffix
  const char* field;   ///< the field it stores
  PreferenceValueKind kind;
  std::size_t offset;  ///< of the stored value (the element, for per-element keys)
  std::size_t length;  ///< bytes stored (blocks) or the value's size
  std::size_t unit;    ///< blocks: bytes of one number, put in little-endian order (1: bytes)
  bool suffix;         ///< the storage appends the block suffix to the key
};
inline constexpr std::size_t kParameterPreferenceKeyCount = %(keycount)d;
extern const ParameterPreferenceKey kParameterPreferenceKeys[kParameterPreferenceKeyCount];

/// Writes every field's non-zero default; fields whose default is 0 are left alone.
void assignParameterRecordDefaultValues(T_ParameterRec* p);

// Accessors. Getters and setters of one field; element accessors ignore an index
// outside the array (getters answer zero).
%(decls)s

}  // namespace od
'''

SOURCE = '''\
// Generated from Backend/Shared/Preferences/ParameterFields.tsv by
// scripts/gen_parameter_fields.py: edit the table, not this file.
#include "Backend/Shared/Preferences/ParameterRec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Backend/Utils/MacTypesExtensions.h"

namespace od {

static_assert(std::is_trivially_copyable_v<T_ParameterRec>);
static_assert(sizeof(FSRef) == 80);

namespace {

SInt32 low32(SInt64 v) { return SInt32(UInt32(UInt64(v))); }

// 16.16 from a double, kept within the representable range (NaN gives 0).
Fixed fixFromDouble(double x) {
  if (!(x == x))
    return 0;
  return X2Fix(std::clamp(x, -32768.0, 32767.99998));
}

// A double truncated toward zero, kept within the 64-bit range (NaN gives 0).
SInt64 truncatedInt64(double x) {
  if (!(x == x))
    return 0;
  if (x >= 9223372036854775807.0)
    return INT64_MAX;
  if (x <= -9223372036854775808.0)
    return INT64_MIN;
  return SInt64(x);
}

std::string codeString(UInt32 code) {
  const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
  return macRomanToUTF8(std::string_view(bytes, 4));
}

std::string charString(SInt8 c) { return macRomanToUTF8(std::string_view(reinterpret_cast<const char*>(&c), 1)); }

// A code is taken from text of exactly four characters of the system encoding.
void setCode(UInt32* field, std::string_view text) {
  std::string roman;
  if (!utf8ToMacRoman(text, &roman) || roman.size() != 4)
    return;
  *field = (UInt32(UInt8(roman[0])) << 24) | (UInt32(UInt8(roman[1])) << 16) |
           (UInt32(UInt8(roman[2])) << 8) | UInt32(UInt8(roman[3]));
}

void setChar(SInt8* field, std::string_view text) {
  std::string roman;
  if (!utf8ToMacRoman(text, &roman) || roman.empty())
    return;
  *field = SInt8(roman[0]);
}

// Stores the UTF-8 text as a Pascal string, cut at a character boundary at 255 bytes.
void setPascal(unsigned char* field, std::string_view text) {
  std::size_t n = std::min<std::size_t>(text.size(), 255);
  if (n < text.size())
    while (n > 0 && (UInt8(text[n]) & 0xC0) == 0x80)
      --n;
  field[0] = UInt8(n);
  std::memcpy(field + 1, text.data(), n);
}

}  // namespace

const ParameterFieldInfo kParameterFields[kParameterFieldCount] = {
%(infos)s
};

const ParameterPreferenceKey kParameterPreferenceKeys[kParameterPreferenceKeyCount] = {
%(keys)s
};

void assignParameterRecordDefaultValues(T_ParameterRec* p) {
%(defaults)s
}

%(defs)s
}  // namespace od
'''

CHECKS = '''\
// Generated from Backend/Shared/Preferences/ParameterFields.tsv by
// scripts/gen_parameter_fields.py: checks over every field, for the tests.
// Each check runs on a record holding the defaults.
//
// There are thousands of comparisons: each is one call of a comparison compiled once
// per pair of types, instead of a GoogleTest assertion expanded in place, which made
// the test programs that include this file take minutes to compile. A failure names
// the expression compared and, through the caller's trace, the field.

template <class Got, class Want>
void expectGeneratedEqual(const char* expression, const Got& got, const Want& want) {
  EXPECT_EQ(got, want) << expression;
}
inline void expectGeneratedTrue(const char* expression, bool value) { EXPECT_TRUE(value) << expression; }
#define OD_GENERATED_EQ(got, ...) expectGeneratedEqual(#got, got, __VA_ARGS__)
#define OD_GENERATED_TRUE(value) expectGeneratedTrue(#value, value)

struct GeneratedParameterCheck {
  const char* name;
  void (*run)(T_ParameterRec* p);
};

inline const GeneratedParameterCheck kGeneratedDefaultChecks[] = {
%(defaults)s
};

inline const GeneratedParameterCheck kGeneratedRoundTripChecks[] = {
%(roundtrips)s
};

#undef OD_GENERATED_EQ
#undef OD_GENERATED_TRUE
'''


def write(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    global FIELDS
    table, outdir = argv[1], argv[2]
    FIELDS = fields = read_table(table)
    os.makedirs(outdir, exist_ok=True)

    field_lines = []
    for f in fields:
        field_lines.append('  /// %s' % f.meaning)
        field_lines.append('  %s' % f.decl())
    decls = []
    defs = []
    for f in fields:
        for a in f.accessors:
            decls.append('%s;' % signature(a))
            d = definition(a)
            if d:
                defs.append(d)
    infos = ['  {"%s", offsetof(T_ParameterRec, %s), sizeof(T_ParameterRec::%s), %s, %s},'
             % (f.name, f.name, f.name, c_string(re.sub(r'#\d+$', '', f.key)), 'true' if f.reset else 'false')
             for f in fields]
    keys = preference_keys(fields)
    key_lines = ['  {%s, "%s", PreferenceValueKind::%s, %s, %s, %d, %s},'
                 % (c_string(k), fld, kind, off, length, unit, 'true' if suf else 'false')
                 for k, fld, kind, off, length, unit, suf in keys]
    write(os.path.join(outdir, 'ParameterRecFields.h'), HEADER % {
        'fields': '\n'.join(field_lines), 'count': len(fields), 'decls': '\n'.join(decls),
        'keycount': len(keys)})
    write(os.path.join(outdir, 'ParameterRecFields.cpp'), SOURCE % {
        'infos': '\n'.join(infos), 'defaults': assign_defaults(fields), 'defs': '\n'.join(defs),
        'keys': '\n'.join(key_lines)})
    write(os.path.join(outdir, 'ParameterRecBridge.inc'), bridge_source(fields))

    dchecks, rchecks = [], []
    for f in fields:
        stmts = default_checks(f)
        dchecks.append('  {"%s", [](T_ParameterRec* p) {\n     %s\n   }},'
                       % (f.name, '\n     '.join(stmts)))
        for name, st in roundtrip_checks(f):
            rchecks.append('  {"%s", [](T_ParameterRec* p) {\n     %s\n   }},'
                           % (name, '\n     '.join(st)))
    def cheap(lines):
        return [l.replace('EXPECT_EQ(', 'OD_GENERATED_EQ(').replace('EXPECT_TRUE(', 'OD_GENERATED_TRUE(')
                for l in lines]
    dchecks, rchecks = cheap(dchecks), cheap(rchecks)
    write(os.path.join(outdir, 'ParameterRecChecks.inc'), CHECKS % {
        'defaults': '\n'.join(dchecks), 'roundtrips': '\n'.join(rchecks)})


if __name__ == '__main__':
    main(sys.argv)
