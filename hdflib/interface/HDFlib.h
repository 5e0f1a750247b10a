/*
 * HDFlib: reads HDF and IDD files and describes their blocks.
 *
 * This header is the library's whole calling interface and the one
 * declaration of its records. It is plain C (C99 or later, or C++).
 *
 * Conventions
 *  - Every name starts with HDF_ or THDF. Integers have fixed widths; all
 *    records are little-endian and laid out exactly as the offsets below
 *    state (checked at compile time at the end of this file).
 *  - HDF_Read() reads a whole file into memory that the library owns and
 *    returns a positive handle for it, or a negative status (HDF_E_*) when
 *    the file cannot be read. The file is recognised by its content, never
 *    by its name.
 *  - HDF_GetInfos() fills the caller's THDFInfos for the handle of the last
 *    successful read. The library writes every byte of the record on every
 *    call, so nothing of an earlier file is ever left in it. Called with any
 *    other handle it zero-fills the whole record (BlockCount 0) and returns
 *    a status: the handle itself when it is a status from HDF_Read,
 *    HDF_E_BAD_HANDLE otherwise.
 *  - Block data belongs to the library. A descriptor's Data addresses Size
 *    readable bytes, which stay readable until the next call of HDF_Read;
 *    that call releases them, whether it succeeds or not. Only the data of
 *    the last file read is kept, so reading many files in a row does not
 *    grow memory. The caller never frees anything.
 *  - Data is a 32-bit address: the library places block data in the low
 *    4 GiB of the address space and fails with HDF_E_ADDRESS_SPACE when it
 *    cannot. Convert it with HDF_BlockData().
 *  - HDF_StatusText() turns a status into a short fixed English text;
 *    HDF_LastErrorText() gives the text of the last failed HDF_Read with its
 *    details (block number, system reason, ...).
 *  - No C++ exception leaves the library. It is not thread-safe: call it
 *    from one thread.
 *
 * The file formats are described in docs/formats.md.
 */
#ifndef HDFLIB_H
#define HDFLIB_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. The values are pinned: they never change. */
#define HDF_OK                 0     /* success (HDF_GetInfos) */
#define HDF_E_INVALID_ARGUMENT (-1)  /* a null file name or record */
#define HDF_E_OPEN             (-2)  /* the file cannot be opened */
#define HDF_E_READ             (-3)  /* the file cannot be read */
#define HDF_E_TOO_LARGE        (-4)  /* larger than HDF_MAX_FILE_SIZE */
#define HDF_E_NOT_RECOGNISED   (-5)  /* neither an HDF nor an IDD file */
#define HDF_E_VERSION          (-6)  /* a format version this library does not know */
#define HDF_E_TRUNCATED        (-7)  /* the file ends before its content does */
#define HDF_E_HEADER_CHECKSUM  (-8)  /* the header or directory is damaged */
#define HDF_E_TOO_MANY_BLOCKS  (-9)  /* more blocks than THDFInfos has room for */
#define HDF_E_OUT_OF_RANGE     (-10) /* a block's offset or size lies beyond the file */
#define HDF_E_BLOCK_CHECKSUM   (-11) /* a block's data is damaged */
#define HDF_E_MALFORMED        (-12) /* a field holds an impossible value */
#define HDF_E_ADDRESS_SPACE    (-13) /* no memory below 4 GiB for the data */
#define HDF_E_BAD_HANDLE       (-14) /* not the handle of the last successful read */
#define HDF_E_NO_IDENTITY      (-15) /* no identity told for the file (HDF_FileIdentity) */
#define HDF_E_NOT_REGULAR      (-16) /* not a regular file (HDF_ReadRegularFile) */

#define HDF_MAX_BLOCKS        16                                      /* descriptors in THDFInfos */
#define HDF_MAX_FILE_SIZE_MIB 256                                     /* largest file read, MiB */
#define HDF_MAX_FILE_SIZE     (HDF_MAX_FILE_SIZE_MIB * 1024u * 1024u) /* the same in bytes */

/* Values of THDFInfos.Format. */
#define HDF_FORMAT_NONE 0
#define HDF_FORMAT_HDF  1
#define HDF_FORMAT_IDD  2

/* One block descriptor: 20 bytes. */
typedef struct THDFBlock {
  uint8_t Kind;     /*  0: kind of the block */
  uint8_t Flags;    /*  1: the block's flags as stored in the file */
  uint16_t Version; /*  2: the block's data version as stored in the file */
  uint32_t Tag;     /*  4: tag of the block */
  uint32_t Offset;  /*  8: offset of the block's data in the file */
  uint32_t Size;    /* 12: length of the block's data in bytes */
  uint32_t Data;    /* 16: address of the block's data (library-owned) */
} THDFBlock;

/* The description of a file read: 348 bytes, filled by HDF_GetInfos. */
typedef struct THDFInfos {
  uint32_t RecordSize;              /*  0: sizeof(THDFInfos), 348 */
  uint16_t Format;                  /*  4: HDF_FORMAT_HDF or HDF_FORMAT_IDD */
  uint16_t Version;                 /*  6: the file's format version */
  uint32_t FileSize;                /*  8: the file's size in bytes */
  int32_t Handle;                   /* 12: the handle this record describes */
  uint32_t DataSize;                /* 16: the sum of Size over all blocks */
  uint32_t FileFlags;               /* 20: the file's flags as stored in its header */
  uint16_t Capacity;                /* 24: HDF_MAX_BLOCKS, the room in Blocks */
  uint16_t BlockCount;              /* 26: number of valid descriptors in Blocks */
  THDFBlock Blocks[HDF_MAX_BLOCKS]; /* 28: in the order of the file */
} THDFInfos;

/*
 * Reads the file at fileName (a zero-terminated path, passed to the system
 * as it is; on Windows the path is UTF-8). Returns a positive handle, or a
 * negative HDF_E_* status. Either way the data of the previous read is
 * released.
 */
int32_t HDF_Read(const char* fileName);

/*
 * Reads the file at fileName as HDF_Read does if it is a regular file, as
 * the system tells it for the file opened: the file is opened once, and
 * what was checked is what is read, whatever the name leads to meanwhile.
 * Anything else (a folder, a FIFO, a device, a pipe) gives
 * HDF_E_NOT_REGULAR, unread and never waited for.
 */
int32_t HDF_ReadRegularFile(const char* fileName);

/*
 * Fills *infos for the handle of the last successful read and returns
 * HDF_OK. For any other handle it zero-fills *infos and returns a negative
 * status (see the conventions above). A null infos gives
 * HDF_E_INVALID_ARGUMENT.
 */
int32_t HDF_GetInfos(int32_t handle, THDFInfos* infos);

/*
 * The identity of the file that the read with this handle came from, as
 * the system told it for the file opened, whatever name or link led there:
 * the device and the file's number on it (st_dev and st_ino on POSIX
 * systems; on Windows the volume's serial number and the file index).
 * Returns HDF_OK for the handle of the last successful read;
 * HDF_E_NO_IDENTITY where the system told none (a pipe on Windows); for any
 * other handle a status as HDF_GetInfos returns one. *device and *file are
 * 0 unless it returns HDF_OK; null pointers give HDF_E_INVALID_ARGUMENT.
 * On Windows a volume without a serial number gives device 0; the files of
 * two such volumes can then have the same identity, which alone does not
 * tell them apart (their bytes, HDF_FileBytes, can).
 */
int32_t HDF_FileIdentity(int32_t handle, uint64_t* device, uint64_t* file);

/*
 * The bytes that the read with this handle read: the whole file as it was
 * read, THDFInfos.FileSize bytes at *bytes, which belong to the library and
 * stay readable until the next call of HDF_Read, as block data does.
 * Returns HDF_OK for the handle of the last successful read; for any other
 * handle a status as HDF_GetInfos returns one. *bytes is null and *size 0
 * unless it returns HDF_OK; null pointers give HDF_E_INVALID_ARGUMENT.
 */
int32_t HDF_FileBytes(int32_t handle, const uint8_t** bytes, uint32_t* size);

/*
 * A short English text for a status ("checksum mismatch in a block"), or
 * "unknown status" for a value that is none of the above. The text is
 * static.
 */
const char* HDF_StatusText(int32_t status);

/*
 * The text of the last HDF_Read's failure with its details, for example
 * "checksum mismatch in block 2" or "cannot open the file: No such file or
 * directory"; "" after a successful read. It stays valid until the next
 * HDF_Read.
 */
const char* HDF_LastErrorText(void);

/* The address of a descriptor's data as a pointer. */
static inline const uint8_t* HDF_BlockData(const THDFBlock* block) {
  return (const uint8_t*)(uintptr_t)block->Data;
}

/* The layout above is part of the interface: check it wherever it is used. */
#if defined(__cplusplus)
#define HDF_STATIC_ASSERT(cond, name) static_assert(cond, #name)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define HDF_STATIC_ASSERT(cond, name) _Static_assert(cond, #name)
#else
#define HDF_STATIC_ASSERT(cond, name) typedef char hdf_static_assert_##name[(cond) ? 1 : -1]
#endif

HDF_STATIC_ASSERT(sizeof(THDFBlock) == 20, THDFBlock_size);
HDF_STATIC_ASSERT(offsetof(THDFBlock, Kind) == 0, THDFBlock_Kind);
HDF_STATIC_ASSERT(offsetof(THDFBlock, Flags) == 1, THDFBlock_Flags);
HDF_STATIC_ASSERT(offsetof(THDFBlock, Version) == 2, THDFBlock_Version);
HDF_STATIC_ASSERT(offsetof(THDFBlock, Tag) == 4, THDFBlock_Tag);
HDF_STATIC_ASSERT(offsetof(THDFBlock, Offset) == 8, THDFBlock_Offset);
HDF_STATIC_ASSERT(offsetof(THDFBlock, Size) == 12, THDFBlock_Size);
HDF_STATIC_ASSERT(offsetof(THDFBlock, Data) == 16, THDFBlock_Data);
HDF_STATIC_ASSERT(sizeof(THDFInfos) == 348, THDFInfos_size);
HDF_STATIC_ASSERT(offsetof(THDFInfos, RecordSize) == 0, THDFInfos_RecordSize);
HDF_STATIC_ASSERT(offsetof(THDFInfos, Format) == 4, THDFInfos_Format);
HDF_STATIC_ASSERT(offsetof(THDFInfos, Version) == 6, THDFInfos_Version);
HDF_STATIC_ASSERT(offsetof(THDFInfos, FileSize) == 8, THDFInfos_FileSize);
HDF_STATIC_ASSERT(offsetof(THDFInfos, Handle) == 12, THDFInfos_Handle);
HDF_STATIC_ASSERT(offsetof(THDFInfos, DataSize) == 16, THDFInfos_DataSize);
HDF_STATIC_ASSERT(offsetof(THDFInfos, FileFlags) == 20, THDFInfos_FileFlags);
HDF_STATIC_ASSERT(offsetof(THDFInfos, Capacity) == 24, THDFInfos_Capacity);
HDF_STATIC_ASSERT(offsetof(THDFInfos, BlockCount) == 26, THDFInfos_BlockCount);
HDF_STATIC_ASSERT(offsetof(THDFInfos, Blocks) == 28, THDFInfos_Blocks);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* HDFLIB_H */
