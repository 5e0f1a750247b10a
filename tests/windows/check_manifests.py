#!/usr/bin/env python3
"""Checks that each Windows program carries an application manifest that
declares it long path aware.

    check_manifests.py PROGRAM...

Windows reads a program's manifest from its resources: type RT_MANIFEST
(24), name 1. Each PROGRAM's is read from its PE file, parsed as XML, and
must hold windowsSettings/longPathAware "true" (in the 2016 namespace);
without it Windows bounds the program's paths by MAX_PATH (260
characters), whatever the system allows. Prints what is wrong and exits
with 1 when a program fails.
"""
import struct
import sys
import xml.etree.ElementTree as ElementTree

RT_MANIFEST = 24
PROGRAM_MANIFEST = 1
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
SETTINGS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"


def sections(image):
    """The sections of a PE image: (virtual address, size, file offset)."""
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    table = pe + 24 + optional_size
    result = []
    for i in range(count):
        entry = table + 40 * i
        virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", image, entry + 8)
        result.append((address, max(virtual_size, raw_size), raw_offset))
    return result, pe


def resource_directory(image):
    """The file offset of the resource directory and its virtual address."""
    table, pe = sections(image)
    magic = struct.unpack_from("<H", image, pe + 24)[0]
    directories = pe + 24 + (112 if magic == 0x20B else 96)
    address, size = struct.unpack_from("<II", image, directories + 2 * 8)
    if address == 0 or size == 0:
        raise ValueError("no resources")
    for start, length, offset in table:
        if start <= address < start + length:
            return offset + address - start, address, table
    raise ValueError("the resources are in no section")


def entries(image, base, directory):
    """A resource directory's entries: (id or None, offset of what it leads to, leads to a directory)."""
    named, numbered = struct.unpack_from("<HH", image, directory + 12)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", image, directory + 16 + 8 * i)
        yield (None if name & 0x80000000 else name), base + (target & 0x7FFFFFFF), bool(target & 0x80000000)


def program_manifest(path):
    with open(path, "rb") as file:
        image = file.read()
    base, _, table = resource_directory(image)
    for type_id, names, is_directory in entries(image, base, base):
        if type_id != RT_MANIFEST or not is_directory:
            continue
        for name_id, languages, is_directory in entries(image, base, names):
            if name_id != PROGRAM_MANIFEST or not is_directory:
                continue
            for _, leaf, is_directory in entries(image, base, languages):
                if is_directory:
                    continue
                address, size = struct.unpack_from("<II", image, leaf)
                for start, length, offset in table:
                    if start <= address < start + length:
                        return image[offset + address - start:offset + address - start + size]
    raise ValueError("no application manifest (RT_MANIFEST, 1)")


def check(path):
    """What is wrong with path's manifest, or None."""
    try:
        manifest = ElementTree.fromstring(program_manifest(path))
    except (ValueError, struct.error, ElementTree.ParseError) as error:
        return str(error)
    settings = manifest.findall(f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings")
    values = [element.text.strip() for s in settings
              for element in s.findall(f"{{{SETTINGS_2016}}}longPathAware") if element.text]
    if values != ["true"]:
        return f"its manifest declares longPathAware {values or 'nowhere'}, not once \"true\""
    return None


def main():
    failed = False
    for path in sys.argv[1:]:
        problem = check(path)
        if problem:
            print(f"{path}: {problem}")
            failed = True
        else:
            print(f"{path}: long path aware")
    return 1 if failed or len(sys.argv) < 2 else 0


if __name__ == "__main__":
    sys.exit(main())
