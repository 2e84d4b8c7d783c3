// The npm package "edifact" (a general EDIFACT parser for Node.js) on one interchange, used at its
// fastest as a yardstick for the converter: its callbacks only count segments and elements, so it
// builds nothing. bench/run installs the package in a scratch folder outside the repository, runs
// this with NODE_PATH pointing there and times the whole node process; the package is never part of
// the project.
//
//   node peer_edifact.js FILE   ->   prints "peer_parse_seconds=S segments=N elements=M"
'use strict';

const fs = require('fs');
const Parser = require('edifact/parser.js');

const text = fs.readFileSync(process.argv[2], 'latin1');
const started = process.hrtime.bigint();

const parser = new Parser();
parser.encoding('UNOC');
let segments = 0;
let elements = 0;
parser.onopensegment = () => {
    ++segments;
};
parser.onelement = () => {
    ++elements;
};
parser.write(text);
parser.end();

const seconds = Number(process.hrtime.bigint() - started) / 1e9;
console.log(`peer_parse_seconds=${seconds.toFixed(3)} segments=${segments} elements=${elements}`);
