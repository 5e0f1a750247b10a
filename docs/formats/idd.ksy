meta:
  id: idd
  title: IDD, the stream of HDFlib's blocks
  file-extension: idd
  endian: le
  license: MIT
doc: |
  IDD is a stream: a header, then one record per block with its payload
  inline, then an end record. A block is a run of payload bytes labelled
  with a kind, a tag, flags and a version.

  All integers are unsigned and little-endian. Offsets count bytes from the
  start of the file, or of a record where said. The format is at version 1;
  no other version exists. Fields marked verbatim mean nothing to the
  reader: it copies them into THDFInfos as they are.

  Every checksum is the CRC-32 that zlib's crc32() computes (the CRC of
  ISO-HDLC, Ethernet, gzip and PNG), stored as a little-endian 32-bit
  integer. Kaitai Struct cannot compute it, so this description reads the
  checksums without checking them: HDFlib's reader checks them. Nor does it
  check the reader's limits (at most 16 blocks, at most 256 MiB).

  A file with B blocks of payload sizes S1..SB is 20 + sum(20 + Si) + 16
  bytes long.

  This description and docs/formats.md, which describes the format byte by
  byte, say the same; the tests of Tablora check it against HDFlib.
doc-ref: 'docs/formats.md, section "IDD: the stream"'
seq:
  - id: magic
    contents: [0xd4, "TIDD", 0x0d, 0x0a, 0x1a]
    doc: |
      The magic number D4 54 49 44 44 0D 0A 1A, "\xD4TIDD\r\n\x1A". It alone
      decides the format; the file name plays no part. Like PNG's, it makes
      a file damaged in transfer unrecognisable: the high bit of the first
      byte, CR LF and Ctrl-Z.
  - id: version
    type: u2
    valid: 1
    doc: The format version, 1.
  - id: reserved
    type: u2
    valid: 0
    doc: Reserved, 0.
  - id: file_flags
    type: u4
    doc: The file flags (verbatim, to THDFInfos.FileFlags).
  - id: header_crc
    type: u4
    doc: The CRC-32 of bytes 0..15. Not checked here.
  - id: records
    type: record(_index)
    repeat: until
    repeat-until: _.type == record_type::end
    doc: |
      The records, from offset 20, following each other without padding:
      one block record per block, in file order, then the end record.
  - id: after_end_record
    size-eos: true
    valid:
      expr: _.length == 0
    doc: |
      Empty: the end record is always the last record of the file, and any
      byte after it is unexpected data.
enums:
  record_type:
    0x424c434b:
      id: blck
      doc: BLCK (42 4C 43 4B), a block record.
    0x454e4420:
      id: end
      doc: END followed by a space (45 4E 44 20), the end record.
types:
  record:
    doc: A record, starting with its 4-byte ASCII type.
    params:
      - id: index
        type: u4
        doc: |
          The record's place in the file, 0 for the first; for the end
          record, the number of block records before it.
    seq:
      - id: type
        type: u4be
        enum: record_type
        valid:
          in-enum: true
        doc: |
          The 4-byte ASCII type of the record; any other type is an unknown
          record. Read as a big-endian number, so that the values of
          record_type spell the four letters in order.
      - id: body
        type:
          switch-on: type
          cases:
            record_type::blck: block_record
            record_type::end: end_record
  block_record:
    doc: |
      A block record BLCK: a 20-byte record header (with the type), then
      the payload.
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
      - id: payload_size
        type: u4
        valid:
          max: _io.size - _io.pos - 4
        doc: |
          The payload size S (0 is allowed). The payload must not run past
          the end of the file: S is at most the number of bytes that follow
          the record CRC (checked as soon as S is read, when the stream
          stands at record offset 16).
      - id: record_crc
        type: u4
        doc: |
          The CRC-32 of record bytes 0..15 followed by the S payload bytes.
          Not checked here.
      - id: payload
        size: payload_size
        doc: The payload, the block's data, at record offset 20.
  end_record:
    doc: The end record END, 16 bytes, always the last record of the file.
    seq:
      - id: block_count
        type: u4
        valid: _parent.index
        doc: The number of block records in the file.
      - id: file_size
        type: u4
        valid: _root._io.size
        doc: The file size, the total length of the file, including this record.
      - id: end_record_crc
        type: u4
        doc: The CRC-32 of record bytes 0..11. Not checked here.
