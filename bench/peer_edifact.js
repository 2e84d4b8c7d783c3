// Times the npm package "edifact" (a general EDIFACT parser for Node.js) on one interchange, as a
// yardstick for the converter: segments only (tag and elements of components), no validation, no
// segment table. bench/run installs the package in a scratch folder outside the repository and
// runs this with NODE_PATH pointing there; the package is never part of the project.
//
//   node peer_edifact.js FILE   ->   prints "peer_parse_seconds=S segments=N"
'use strict';

const fs = require('fs');
const Parser = require('edifact/parser.js');

const text = fs.readFileSync(process.argv[2], 'latin1');
const started = process.hrtime.bigint();

const parser = new Parser();
parser.encoding('UNOC');
const segments = [];
let elements;
let components;
parser.onopensegment = (name) => {
    elements = [];
    segments.push({ name, elements });
};
parser.onelement = () => {
    components = [];
    elements.push(components);
};
parser.oncomponent = (value) => {
    components.push(value);
};
parser.write(text);
parser.end();

const seconds = Number(process.hrtime.bigint() - started) / 1e9;
console.log(`peer_parse_seconds=${seconds.toFixed(3)} segments=${segments.length}`);
