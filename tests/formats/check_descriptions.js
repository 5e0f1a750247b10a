// Checks the Kaitai Struct descriptions of docs/formats/ against HDFlib.
//
//   node check_descriptions.js --modules DIR --cases PROGRAM --samples DIR
//                              --work DIR --hdf hdf.ksy --idd idd.ksy
//
// Compiles both descriptions with the Kaitai Struct compiler (to JavaScript
// for the checks, and to every other language the compiler knows, which must
// accept them too), has PROGRAM write its files and report what HDFlib reads
// in them and in every sample file, then parses each file with the Kaitai
// runtime:
//  - a file HDFlib reads: its description parses it and gives the same
//    blocks (count, then kind, flags, version, tag, size and the data's
//    bytes, and the HDF payload offsets) and file fields as HDFlib; the other
//    format's description refuses it;
//  - a file HDFlib refuses for a reason a description can express (it is
//    truncated, has a wrong magic, version, size, offset, record type, ...),
//    and every truncated copy of a file HDFlib reads: both descriptions
//    refuse it with a Kaitai error;
//  - a file HDFlib refuses for a checksum or for more than 16 blocks is not
//    compared.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');

// Languages that the compiler of 0.11.0 lists but cannot compile the
// descriptions to: its Nim back end has no `valid: expr`.
const LANGUAGES_WITHOUT_SUPPORT = new Set(['nim']);

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i].replace(/^--/, '');
    if (i + 1 >= argv.length) throw new Error(`${argv[i]} needs a value`);
    options[name] = argv[i + 1];
  }
  for (const name of ['modules', 'cases', 'samples', 'work', 'hdf', 'idd']) {
    if (!options[name]) throw new Error(`missing --${name}`);
  }
  return options;
}

// Loads a parser that the compiler generated, with the Kaitai runtime from
// the modules folder.
function loadParser(source, runtimeRequire) {
  const exported = {};
  const define = undefined;
  new Function('exports', 'require', 'define', source)(exported, runtimeRequire, define);
  return exported;
}

async function compileDescriptions(options, moduleRequire) {
  const compiler = moduleRequire('kaitai-struct-compiler');
  const yaml = moduleRequire('js-yaml');
  const parsers = {};
  const problems = [];
  for (const format of ['hdf', 'idd']) {
    const file = options[format];
    const description = yaml.load(fs.readFileSync(file, 'utf8'));
    for (const language of compiler.languages) {
      if (LANGUAGES_WITHOUT_SUPPORT.has(language)) continue;
      try {
        const generated = await compiler.compile(language, description, null, false);
        if (language === 'javascript') {
          const className = format.charAt(0).toUpperCase() + format.slice(1);
          const source = generated[`${className}.js`];
          if (!source) throw new Error(`no ${className}.js among ${Object.keys(generated).join(', ')}`);
          parsers[format] = loadParser(source, moduleRequire)[className];
        }
      } catch (error) {
        problems.push(`${path.basename(file)} does not compile to ${language}: ${error.message || error}`);
      }
    }
  }
  return { parsers, problems, version: compiler.version };
}

function isKaitaiError(error, KaitaiStream) {
  return [
    KaitaiStream.EOFError,
    KaitaiStream.UnexpectedDataError,
    KaitaiStream.ValidationNotEqualError,
    KaitaiStream.ValidationLessThanError,
    KaitaiStream.ValidationGreaterThanError,
    KaitaiStream.ValidationNotAnyOfError,
    KaitaiStream.ValidationNotInEnumError,
    KaitaiStream.ValidationExprError,
  ].some((type) => type && error instanceof type);
}

function hex(bytes) {
  return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('hex');
}

// The blocks and file fields that a parsed file gives, named as in
// HDFlib's report. Reads every payload, so that a payload that lies
// outside the file fails here.
function describe(format, parsed, Idd) {
  if (format === 'hdf') {
    return {
      version: parsed.version,
      file_size: parsed.fileSize,
      file_flags: parsed.fileFlags,
      block_count: parsed.blockCount,
      blocks: parsed.directory.map((entry) => ({
        kind: entry.kind,
        flags: entry.blockFlags,
        version: entry.blockVersion,
        tag: entry.tag,
        offset: entry.payloadOffset,
        size: entry.payloadSize,
        data: hex(entry.payload),
      })),
    };
  }
  const blocks = parsed.records.filter((record) => record.type === Idd.RecordType.BLCK);
  const end = parsed.records[parsed.records.length - 1];
  return {
    version: parsed.version,
    file_size: end.body.fileSize,
    file_flags: parsed.fileFlags,
    block_count: end.body.blockCount,
    blocks: blocks.map((record) => ({
      kind: record.body.kind,
      flags: record.body.blockFlags,
      version: record.body.blockVersion,
      tag: record.body.tag,
      size: record.body.payloadSize,
      data: hex(record.body.payload),
    })),
  };
}

function parse(format, bytes, parsers, KaitaiStream) {
  const parsed = new parsers[format](new KaitaiStream(bytes));
  return describe(format, parsed, parsers.idd);
}

// The differences between what a description gives and what HDFlib reports.
function differences(kaitai, infos) {
  const found = [];
  const fileFields = ['version', 'file_size', 'file_flags'];
  for (const field of fileFields) {
    if (kaitai[field] !== infos[field]) found.push(`${field}: Kaitai ${kaitai[field]}, HDFlib ${infos[field]}`);
  }
  if (kaitai.blocks.length !== infos.blocks.length) {
    found.push(`block count: Kaitai ${kaitai.blocks.length}, HDFlib ${infos.blocks.length}`);
    return found;
  }
  if (kaitai.block_count !== infos.blocks.length) {
    found.push(`the block count field is ${kaitai.block_count}, HDFlib reads ${infos.blocks.length} blocks`);
  }
  kaitai.blocks.forEach((block, i) => {
    for (const field of Object.keys(block)) {
      if (block[field] !== infos.blocks[i][field]) {
        const show = (value) => (field === 'data' ? `${value.length / 2} bytes ${value.slice(0, 32)}...` : value);
        found.push(`block ${i} ${field}: Kaitai ${show(block[field])}, HDFlib ${show(infos.blocks[i][field])}`);
      }
    }
  });
  return found;
}

// Undefined when every description refuses bytes with a Kaitai error;
// otherwise what went wrong.
function refusalProblem(bytes, parsers, KaitaiStream) {
  for (const format of ['hdf', 'idd']) {
    try {
      parse(format, bytes, parsers, KaitaiStream);
      return `${format}.ksy parses it`;
    } catch (error) {
      if (!isKaitaiError(error, KaitaiStream)) return `${format}.ksy fails with ${error.stack || error}`;
    }
  }
  return undefined;
}

function runCases(options) {
  fs.mkdirSync(options.work, { recursive: true });
  const output = childProcess.execFileSync(options.cases, [options.work, options.samples], {
    maxBuffer: 256 * 1024 * 1024,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return JSON.parse(output.toString('utf8')).files;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const moduleRequire = createRequire(path.join(path.resolve(options.modules), 'check_descriptions.js'));
  const { KaitaiStream } = moduleRequire('kaitai-struct');
  const { parsers, problems, version } = await compileDescriptions(options, moduleRequire);
  const failures = [...problems];
  if (!parsers.hdf || !parsers.idd) {
    for (const failure of failures) console.error(`FAIL ${failure}`);
    console.error('FAIL the descriptions do not compile to JavaScript');
    process.exit(1);
  }

  const files = runCases(options);
  const counts = { compared: 0, refused: 0, notCompared: 0, truncated: 0 };
  const comparedSamples = new Set();
  for (const file of files) {
    const fail = (what) => failures.push(`${file.name}: ${what}`);
    if (file.verdict !== file.intent) {
      fail(`made to be ${file.intent} but HDFlib's verdict is ${file.verdict} (status ${file.status}: ${file.error})`);
      continue;
    }
    const bytes = new Uint8Array(fs.readFileSync(file.path));
    if (file.verdict === 'not-compared') {
      counts.notCompared += 1;
      continue;
    }
    if (file.verdict === 'refused') {
      const problem = refusalProblem(bytes, parsers, KaitaiStream);
      if (problem) fail(`HDFlib refuses it (${file.error}), but ${problem}`);
      else counts.refused += 1;
      continue;
    }

    // HDFlib reads it.
    if (file.infos.format !== file.format) fail(`HDFlib reads it as ${file.infos.format}`);
    const other = file.format === 'hdf' ? 'idd' : 'hdf';
    let kaitai;
    try {
      kaitai = parse(file.format, bytes, parsers, KaitaiStream);
    } catch (error) {
      fail(`HDFlib reads it, but ${file.format}.ksy fails: ${error.stack || error}`);
    }
    if (kaitai) {
      const found = differences(kaitai, file.infos);
      for (const difference of found) fail(difference);
      if (found.length === 0) {
        counts.compared += 1;
        if (file.name.startsWith('sample ')) comparedSamples.add(file.name);
      }
    }
    try {
      parse(other, bytes, parsers, KaitaiStream);
      fail(`${other}.ksy parses it too`);
    } catch (error) {
      if (!isKaitaiError(error, KaitaiStream)) fail(`${other}.ksy fails with ${error.stack || error}`);
    }
    for (const truncation of file.truncations) {
      const what = `its first ${truncation.length} bytes`;
      if (truncation.verdict !== 'refused') {
        fail(`${what}: HDFlib's verdict is ${truncation.verdict} (status ${truncation.status}), not refused`);
        continue;
      }
      const problem = refusalProblem(bytes.subarray(0, truncation.length), parsers, KaitaiStream);
      if (problem) fail(`${what}: HDFlib refuses them (status ${truncation.status}), but ${problem}`);
      else counts.truncated += 1;
    }
  }

  const samples = files.filter((file) => file.name.startsWith('sample '));
  for (const format of ['hdf', 'idd']) {
    if (!samples.some((file) => file.format === format)) failures.push(`no ${format.toUpperCase()} sample was checked`);
  }
  for (const sample of samples) {
    if (!comparedSamples.has(sample.name)) failures.push(`${sample.name} was not compared in full`);
  }

  console.log(`Kaitai Struct compiler ${version}; ${files.length} files from HDFlib's writer and the samples`);
  console.log(`${counts.compared} read alike, ${counts.refused} refused by both, ` +
    `${counts.truncated} truncated copies refused by both, ${counts.notCompared} not compared (checksums, block limit)`);
  for (const failure of failures) console.error(`FAIL ${failure}`);
  if (failures.length > 0) {
    console.error(`${failures.length} differences between the descriptions and HDFlib`);
    process.exit(1);
  }
}

main().catch((error) => {
  console.error(error.stack || String(error));
  process.exit(1);
});
