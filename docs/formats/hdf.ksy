meta:
  id: hdf
  title: HDF, the indexed container of HDFlib
  file-extension: hdf
  endian: le
  license: MIT
doc: |
  HDF is an indexed container: a header, a directory of blocks, then the
  payloads. A block is a run of payload bytes labelled with a kind, a tag,
  flags and a version.

  All integers are unsigned and little-endian. Offsets count bytes from the
  start of the file. The format is at version 1; no other version exists.
  Fields marked verbatim mean nothing to the reader: it copies them into
  THDFInfos as they are.

  Every checksum is the CRC-32 that zlib's crc32() computes (the CRC of
  ISO-HDLC, Ethernet, gzip and PNG), stored as a little-endian 32-bit
  integer. Kaitai Struct cannot compute it, so this description reads the
  checksums without checking them: HDFlib's reader checks them. Nor does it
  check the reader's limits (at most 16 blocks, at most 256 MiB): the format
  itself allows up to 65 535 blocks.

  This description and docs/formats.md, which describes the format byte by
  byte, say the same; the tests of Tablora check it against HDFlib.
doc-ref: 'docs/formats.md, section "HDF: the indexed container"'
seq:
  - id: magic
    contents: [0xd4, "THDF", 0x0d, 0x0a, 0x1a]
    doc: |
      The magic number D4 54 48 44 46 0D 0A 1A, "\xD4THDF\r\n\x1A". It alone
      decides the format; the file name plays no part. Like PNG's, it makes
      a file damaged in transfer unrecognisable: the high bit of the first
      byte, CR LF and Ctrl-Z.
  - id: version
    type: u2
    valid: 1
    doc: The format version, 1.
  - id: block_count
    type: u2
    doc: The block count N, the number of directory entries.
  - id: file_flags
    type: u4
    doc: The file flags (verbatim, to THDFInfos.FileFlags).
  - id: file_size
    type: u4
    valid: _root._io.size
    doc: |
      The file size: the total length of the file in bytes. A file shorter
      than that is truncated; a longer one has unexpected data after its
      end.
  - id: header_crc
    type: u4
    doc: |
      The header CRC: CRC-32 of header bytes 0..19 followed by the N
      directory entries (bytes 24 .. 24 + 20 N - 1). Not checked here.
  - id: directory
    type: directory_entry
    repeat: expr
    repeat-expr: block_count
    doc: The directory, one 20-byte entry per block (entry i at offset 24 + 20 i).
instances:
  payload_area_start:
    value: 24 + 20 * block_count
    doc: |
      Where the payload area starts: every payload lies inside it, from
      offset 24 + 20 N to the end of the file.
types:
  directory_entry:
    doc: |
      A directory entry, 20 bytes. The writer puts the payloads in directory
      order directly after the directory, without padding; a reader accepts
      any placement inside the payload area: payloads in another order, gaps
      between them, payloads that overlap or share bytes.
    seq:
      - id: kind
        type: u1
        doc: The kind of the block.
      - id: block_flags
        type: u1
        doc: The block flags (verbatim).
      - id: block_version
        type: u2
        doc: The block version (verbatim).
      - id: tag
        type: u4
        doc: The tag of the block.
      - id: payload_offset
        type: u4
        valid:
          min: _root.payload_area_start
          max: _root._io.size
        doc: |
          The offset of the payload from the start of the file. An offset
          before the end of the directory overlaps the header.
      - id: payload_size
        type: u4
        valid:
          max: _root._io.size - payload_offset
        doc: |
          The size of the payload in bytes (0 is allowed). The payload must
          not lie beyond the end of the file.
      - id: payload_crc
        type: u4
        doc: The CRC-32 of the payload. Not checked here.
    instances:
      payload:
        io: _root._io
        pos: payload_offset
        size: payload_size
        doc: The payload, the block's data.
