#pragma once
// Another terminal's hand on a table, as a separate process: argv path, "mark" (the
// record deleted) or "pack" (the table packed without it), record number.
namespace accountstest {

inline const char* const kDropElsewhere = R"PY(
import sys, struct
path, how, rec = sys.argv[1], sys.argv[2], int(sys.argv[3])
with open(path, 'rb') as f: b = bytearray(f.read())
count = struct.unpack('<I', b[4:8])[0]
header, length = struct.unpack('<HH', b[8:12])
if how == 'mark':
    b[header + (rec - 1) * length] = ord('*')
    out = bytes(b)
else:
    rows = [bytes(b[header + i * length:header + (i + 1) * length]) for i in range(count)]
    del rows[rec - 1]
    head = b[:header]; head[4:8] = struct.pack('<I', len(rows))
    out = bytes(head) + b''.join(rows) + b'\x1a'
with open(path, 'wb') as f: f.write(out)
)PY";

}  // namespace accountstest
