/*
 * Holds the built-in segment dictionary that Get_Segments_Def renders and loadSegmentDictionary
 * reads. It lists 14 segments: UNB and UNH first, then BGM, DTM, TMD, TDT, RFF, FTX, NAD, EQD, LOC
 * and CNT, and UNT and UNZ last. Each segment's children are GroupElement or DataElement entries.
 * A GroupElement carries Pos, Tag, Info and Details and holds its DataElement components one level
 * down, so the deepest entry sits at level 2 of the loader's depth count. A DataElement adds
 * Mandatory ("M" or "C"), DataType and DataLength.
 */
#include "edifact/dictionary.h"

namespace edifact {

// The segments this library can build, one tag per line. The text is fixed: XMLDef of each loaded
// segment gives back exactly its lines, which the tests hold it to.
const char* builtInDictionaryText()
{
    // The raw string opens directly with "<Segments>" and ends with a line break after
    // "</Segments>", so every line, the last included, ends with LF. The text keeps to ASCII, so
    // the fromLatin1 decoding in Get_Segments_Def reads it unchanged. A GroupElement has no
    // Mandatory, DataType or DataLength, so it loads as false, empty and 0; DataElements with an
    // empty DataType and a DataLength of 0 load the same way. Repeated tags, such as 4440 five
    // times under C108 or 3124 five times under C058, stay separate components in their order.
    return R"xml(<Segments>
<UNB>
<GroupElement>
<Pos>010</Pos>
<Tag>S001</Tag>
<Info>SYNTAX IDENTIFIER</Info>
<Details></Details>
<DataElement>
<Pos>010</Pos>
<Tag>0001</Tag>
<Info>Syntax identifier</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>4</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>0002</Tag>
<Info>Syntax version number</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>1</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>0080</Tag>
<Info>Service code list directory version number</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>0133</Tag>
<Info>Character encoding, coded</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>020</Pos>
<Tag>S002</Tag>
<Info>INTERCHANGE SENDER</Info>
<Details></Details>
<DataElement>
<Pos>020</Pos>
<Tag>0004</Tag>
<Info>Interchange sender identification</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0007</Tag>
<Info>Identification code qualifier</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>4</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0008</Tag>
<Info>Interchange sender internal identification</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0042</Tag>
<Info>Interchange sender internal sub-identification</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>030</Pos>
<Tag>S003</Tag>
<Info>INTERCHANGE RECIPIENT</Info>
<Details></Details>
<DataElement>
<Pos>030</Pos>
<Tag>0010</Tag>
<Info>Interchange recipient identification</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>0007</Tag>
<Info>Identification code qualifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>4</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>0014</Tag>
<Info>Interchange recipient internal identification</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>0046</Tag>
<Info>Interchange recipient internal sub-identification</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>040</Pos>
<Tag>S004</Tag>
<Info>DATE AND TIME OF PREPARATION</Info>
<Details></Details>
<DataElement>
<Pos>040</Pos>
<Tag>0017</Tag>
<Info>Date</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>N</DataType>
<DataLength>8</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>0019</Tag>
<Info>Time</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>N</DataType>
<DataLength>4</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>050</Pos>
<Tag>0020</Tag>
<Info>Interchange control reference</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>14</DataLength>
</DataElement>
<GroupElement>
<Pos>060</Pos>
<Tag>S005</Tag>
<Info>RECIPIENTS REFERENCE/PASSWORD DETAILS</Info>
<Details></Details>
<DataElement>
<Pos>060</Pos>
<Tag>0022</Tag>
<Info>Recipient reference/password</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>14</DataLength>
</DataElement>
<DataElement>
<Pos>060</Pos>
<Tag>0025</Tag>
<Info>Recipient reference/password qualifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>2</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>070</Pos>
<Tag>0026</Tag>
<Info>Application reference</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>14</DataLength>
</DataElement>
<DataElement>
<Pos>080</Pos>
<Tag>0029</Tag>
<Info>Processing priority code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>1</DataLength>
</DataElement>
<DataElement>
<Pos>090</Pos>
<Tag>0031</Tag>
<Info>Acknowledgement request</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>N</DataType>
<DataLength>1</DataLength>
</DataElement>
<DataElement>
<Pos>100</Pos>
<Tag>0032</Tag>
<Info>Interchange agreement identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>110</Pos>
<Tag>0035</Tag>
<Info>Test indicator</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>1</DataLength>
</DataElement>
</UNB>
<UNH>
<DataElement>
<Pos>010</Pos>
<Tag>0062</Tag>
<Info>Message reference number</Info>
<Details>Unique message reference assigned by the sender.</Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>14</DataLength>
</DataElement>
<GroupElement>
<Pos>020</Pos>
<Tag>S009</Tag>
<Info>Message identifier</Info>
<Details>Identification of the type, version, etc. of the message being interchanged.</Details>
<DataElement>
<Pos>020</Pos>
<Tag>0065</Tag>
<Info>Message type</Info>
<Details>Code identifying a type of message and assigned by its controlling agency.</Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0052</Tag>
<Info>Message version number</Info>
<Details>Version number of a message type.</Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0054</Tag>
<Info>Message release number</Info>
<Details>Release number within the current message version number.</Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0051</Tag>
<Info>Controlling agency, coded</Info>
<Details>Code identifying a controlling agency.</Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0057</Tag>
<Info>Association assigned code</Info>
<Details>Code, assigned by the association responsible for the design and maintenance of the message type concerned, which further identifies the message.</Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0110</Tag>
<Info>Code list directory version number</Info>
<Details>Version number of the code list directory.</Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0113</Tag>
<Info>Message type sub-function identification</Info>
<Details>Code identifying a sub-function of a message type.</Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
</GroupElement>
</UNH>
<BGM>
<GroupElement>
<Pos>010</Pos>
<Tag>C002</Tag>
<Info>DOCUMENT/MESSAGE NAME</Info>
<Details></Details>
<DataElement>
<Pos>010</Pos>
<Tag>1001</Tag>
<Info>Document name code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>1000</Tag>
<Info>Document name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>020</Pos>
<Tag>C106</Tag>
<Info>DOCUMENT/MESSAGE IDENTIFICATION</Info>
<Details></Details>
<DataElement>
<Pos>020</Pos>
<Tag>1004</Tag>
<Info>Document identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>1056</Tag>
<Info>Version identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>9</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>1060</Tag>
<Info>Revision identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>030</Pos>
<Tag>1225</Tag>
<Info>MESSAGE FUNCTION CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>4343</Tag>
<Info>RESPONSE TYPE CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</BGM>
<DTM>
<GroupElement>
<Pos>010</Pos>
<Tag>C507</Tag>
<Info>DATE/TIME/PERIOD</Info>
<Details></Details>
<DataElement>
<Pos>010</Pos>
<Tag>2005</Tag>
<Info>Date or time or period function code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType></DataType>
<DataLength>0</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>2380</Tag>
<Info>Date or time or period value</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>2379</Tag>
<Info>Date or time or period format code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
</DTM>
<TMD>
<GroupElement>
<Pos>010</Pos>
<Tag>C219</Tag>
<Info>MOVEMENT TYPE</Info>
<Details></Details>
<DataElement>
<Pos>010</Pos>
<Tag>8335</Tag>
<Info>Movement type description code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>8334</Tag>
<Info>Movement type description</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>020</Pos>
<Tag>8332</Tag>
<Info>EQUIPMENT PLAN DESCRIPTION</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>26</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>8341</Tag>
<Info>HAULAGE ARRANGEMENTS CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</TMD>
<TDT>
<DataElement>
<Pos>010</Pos>
<Tag>8051</Tag>
<Info>TRANSPORT STAGE CODE QUALIFIER</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>8028</Tag>
<Info>MEANS OF TRANSPORT JOURNEY IDENTIFIER</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<GroupElement>
<Pos>030</Pos>
<Tag>C220</Tag>
<Info>MODE OF TRANSPORT</Info>
<Details></Details>
<DataElement>
<Pos>030</Pos>
<Tag>8067</Tag>
<Info>Transport mode name code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>8066</Tag>
<Info>Transport mode name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>040</Pos>
<Tag>C228</Tag>
<Info>TRANSPORT MEANS</Info>
<Details></Details>
<DataElement>
<Pos>040</Pos>
<Tag>8179</Tag>
<Info>Transport means description code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>8</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>8178</Tag>
<Info>Transport means description</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>050</Pos>
<Tag>C040</Tag>
<Info>CARRIER</Info>
<Details></Details>
<DataElement>
<Pos>050</Pos>
<Tag>3127</Tag>
<Info>Carrier identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>050</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>050</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>050</Pos>
<Tag>3128</Tag>
<Info>Carrier name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>060</Pos>
<Tag>8101</Tag>
<Info>TRANSIT DIRECTION INDICATOR CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<GroupElement>
<Pos>070</Pos>
<Tag>C401</Tag>
<Info>EXCESS TRANSPORTATION INFORMATION</Info>
<Details></Details>
<DataElement>
<Pos>070</Pos>
<Tag>8457</Tag>
<Info>Excess transportation reason code</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>070</Pos>
<Tag>8459</Tag>
<Info>Excess transportation responsibility c</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>070</Pos>
<Tag>7130</Tag>
<Info>Customer shipment authorisation</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType></DataType>
<DataLength>0</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>080</Pos>
<Tag>C222</Tag>
<Info>TRANSPORT IDENTIFICATION</Info>
<Details></Details>
<DataElement>
<Pos>080</Pos>
<Tag>8213</Tag>
<Info>Transport means identification name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType></DataType>
<DataLength>0</DataLength>
</DataElement>
<DataElement>
<Pos>080</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>080</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>080</Pos>
<Tag>8212</Tag>
<Info>Transport means identification name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>080</Pos>
<Tag>8453</Tag>
<Info>Transport means nationality code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>090</Pos>
<Tag>8281</Tag>
<Info>TRANSPORT MEANS OWNERSHIP INDICATOR COD</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</TDT>
<RFF>
<GroupElement>
<Pos>010</Pos>
<Tag>C506</Tag>
<Info>REFERENCE</Info>
<Details></Details>
<DataElement>
<Pos>010</Pos>
<Tag>1153</Tag>
<Info>Reference code qualifier</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>1154</Tag>
<Info>Reference identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>70</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>1156</Tag>
<Info>Document line identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>4000</Tag>
<Info>Reference version identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>1060</Tag>
<Info>Revision identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>6</DataLength>
</DataElement>
</GroupElement>
</RFF>
<FTX>
<DataElement>
<Pos>010</Pos>
<Tag>4451</Tag>
<Info>TEXT SUBJECT CODE QUALIFIER</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>4453</Tag>
<Info>FREE TEXT FUNCTION CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<GroupElement>
<Pos>030</Pos>
<Tag>C107</Tag>
<Info>TEXT REFERENCE</Info>
<Details></Details>
<DataElement>
<Pos>030</Pos>
<Tag>4441</Tag>
<Info>Free text value code</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>040</Pos>
<Tag>C108</Tag>
<Info>TEXT LITERAL</Info>
<Details></Details>
<DataElement>
<Pos>040</Pos>
<Tag>4440</Tag>
<Info>Free text value</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>512</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>4440</Tag>
<Info>Free text value</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>512</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>4440</Tag>
<Info>Free text value</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>512</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>4440</Tag>
<Info>Free text value</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>512</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>4440</Tag>
<Info>Free text value</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>512</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>050</Pos>
<Tag>3453</Tag>
<Info>LANGUAGE NAME CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>060</Pos>
<Tag>4447</Tag>
<Info>FREE TEXT FORMAT CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</FTX>
<NAD>
<DataElement>
<Pos>010</Pos>
<Tag>3035</Tag>
<Info>PARTY FUNCTION CODE QUALIFIER</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<GroupElement>
<Pos>020</Pos>
<Tag>C082</Tag>
<Info>PARTY IDENTIFICATION DETAILS</Info>
<Details></Details>
<DataElement>
<Pos>020</Pos>
<Tag>3039</Tag>
<Info>Party identifier</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>030</Pos>
<Tag>C058</Tag>
<Info>NAME AND ADDRESS</Info>
<Details></Details>
<DataElement>
<Pos>030</Pos>
<Tag>3124</Tag>
<Info>Name and address description</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3124</Tag>
<Info>Name and address description</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3124</Tag>
<Info>Name and address description</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3124</Tag>
<Info>Name and address description</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3124</Tag>
<Info>Name and address description</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>040</Pos>
<Tag>C080</Tag>
<Info>PARTY NAME</Info>
<Details></Details>
<DataElement>
<Pos>040</Pos>
<Tag>3036</Tag>
<Info>Party name</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>3036</Tag>
<Info>Party name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>3036</Tag>
<Info>Party name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>3036</Tag>
<Info>Party name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>3036</Tag>
<Info>Party name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>3045</Tag>
<Info>Party name format code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>050</Pos>
<Tag>C059</Tag>
<Info>STREET</Info>
<Details></Details>
<DataElement>
<Pos>050</Pos>
<Tag>3042</Tag>
<Info>Street and number or post office box</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType></DataType>
<DataLength>0</DataLength>
</DataElement>
<DataElement>
<Pos>050</Pos>
<Tag>3042</Tag>
<Info>Street and number or post office box</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType></DataType>
<DataLength>0</DataLength>
</DataElement>
<DataElement>
<Pos>050</Pos>
<Tag>3042</Tag>
<Info>Street and number or post office box</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType></DataType>
<DataLength>0</DataLength>
</DataElement>
<DataElement>
<Pos>050</Pos>
<Tag>3042</Tag>
<Info>Street and number or post office box</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType></DataType>
<DataLength>0</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>060</Pos>
<Tag>3164</Tag>
<Info>CITY NAME</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
<GroupElement>
<Pos>070</Pos>
<Tag>C819</Tag>
<Info>COUNTRY SUB-ENTITY DETAILS</Info>
<Details></Details>
<DataElement>
<Pos>070</Pos>
<Tag>3229</Tag>
<Info>Country sub-entity name code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>9</DataLength>
</DataElement>
<DataElement>
<Pos>070</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>070</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>070</Pos>
<Tag>3228</Tag>
<Info>Country sub-entity name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>080</Pos>
<Tag>3251</Tag>
<Info>POSTAL IDENTIFICATION CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>090</Pos>
<Tag>3207</Tag>
<Info>COUNTRY NAME CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</NAD>
<EQD>
<DataElement>
<Pos>010</Pos>
<Tag>8053</Tag>
<Info>EQUIPMENT TYPE CODE QUALIFIER</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<GroupElement>
<Pos>020</Pos>
<Tag>C237</Tag>
<Info>EQUIPMENT IDENTIFICATION</Info>
<Details></Details>
<DataElement>
<Pos>020</Pos>
<Tag>8260</Tag>
<Info>Equipment identifier</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>17</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>3207</Tag>
<Info>Country name code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>030</Pos>
<Tag>C224</Tag>
<Info>EQUIPMENT SIZE AND TYPE</Info>
<Details></Details>
<DataElement>
<Pos>030</Pos>
<Tag>8155</Tag>
<Info>Equipment size and type description co</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>10</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>8154</Tag>
<Info>Equipment size and type description</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>35</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>040</Pos>
<Tag>8077</Tag>
<Info>EQUIPMENT SUPPLIER CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>050</Pos>
<Tag>8249</Tag>
<Info>EQUIPMENT STATUS CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>060</Pos>
<Tag>8169</Tag>
<Info>FULL OR EMPTY INDICATOR CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</EQD>
<LOC>
<DataElement>
<Pos>010</Pos>
<Tag>3227</Tag>
<Info>LOCATION FUNCTION CODE QUALIFIER</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<GroupElement>
<Pos>020</Pos>
<Tag>C517</Tag>
<Info>LOCATION IDENTIFICATION</Info>
<Details></Details>
<DataElement>
<Pos>020</Pos>
<Tag>3225</Tag>
<Info>Location name code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>25</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>3224</Tag>
<Info>Location name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>256</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>030</Pos>
<Tag>C519</Tag>
<Info>RELATED LOCATION ONE IDENTIFICATION</Info>
<Details></Details>
<DataElement>
<Pos>030</Pos>
<Tag>3223</Tag>
<Info>First related location name code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>25</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>030</Pos>
<Tag>3222</Tag>
<Info>First related location name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>70</DataLength>
</DataElement>
</GroupElement>
<GroupElement>
<Pos>040</Pos>
<Tag>C553</Tag>
<Info>RELATED LOCATION TWO IDENTIFICATION</Info>
<Details></Details>
<DataElement>
<Pos>040</Pos>
<Tag>3233</Tag>
<Info>Second related location name code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>25</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>1131</Tag>
<Info>Code list identification code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>3055</Tag>
<Info>Code list responsible agency code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>040</Pos>
<Tag>3232</Tag>
<Info>Second related location name</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>70</DataLength>
</DataElement>
</GroupElement>
<DataElement>
<Pos>050</Pos>
<Tag>5479</Tag>
<Info>RELATION CODE</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</LOC>
<CNT>
<GroupElement>
<Pos>010</Pos>
<Tag>C270</Tag>
<Info>CONTROL</Info>
<Details></Details>
<DataElement>
<Pos>010</Pos>
<Tag>6069</Tag>
<Info>Control total type code qualifier</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>6066</Tag>
<Info>Control total value</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>N</DataType>
<DataLength>18</DataLength>
</DataElement>
<DataElement>
<Pos>010</Pos>
<Tag>6411</Tag>
<Info>Measurement unit code</Info>
<Details></Details>
<Mandatory>C</Mandatory>
<DataType>A</DataType>
<DataLength>3</DataLength>
</DataElement>
</GroupElement>
</CNT>
<UNT>
<DataElement>
<Pos>010</Pos>
<Tag>0074</Tag>
<Info>Number of segments in a message</Info>
<Details>The number of segments in a message body, plus the message header segment and message trailer segment.</Details>
<Mandatory>M</Mandatory>
<DataType>N</DataType>
<DataLength>10</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0062</Tag>
<Info>Message reference number</Info>
<Details>Unique message reference assigned by the sender.</Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>14</DataLength>
</DataElement>
</UNT>
<UNZ>
<DataElement>
<Pos>010</Pos>
<Tag>0036</Tag>
<Info>Interchange control count</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>N</DataType>
<DataLength>6</DataLength>
</DataElement>
<DataElement>
<Pos>020</Pos>
<Tag>0020</Tag>
<Info>Interchange control reference</Info>
<Details></Details>
<Mandatory>M</Mandatory>
<DataType>A</DataType>
<DataLength>14</DataLength>
</DataElement>
</UNZ>
</Segments>
)xml";
}

} // namespace edifact
