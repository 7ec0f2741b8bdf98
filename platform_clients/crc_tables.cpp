/*
** CRC-8 (polynomial 0x85) and CRC-16 (polynomial 0x1021, MSB first) lookup
** tables, built at every module start by the early hook crcInit.
*/
#include "osemain.h"

uint16_t crc8Table[256];
uint16_t crc16Table[256];

// Puts each index in the top byte (shifted left by width minus 8), then shifts eight times, XORing
// the polynomial whenever the top bit was set; for width 16 and index 1, 0x0100 reaches 0x8000
// after seven shifts and the eighth gives 0x1021.
void crcMakeTable(uint16_t polynomial, int width, uint16_t *table) {
  const uint16_t top = static_cast<uint16_t>(1u << (width - 1));
  for (unsigned i = 0; i < 256; i++) {
    uint16_t value = static_cast<uint16_t>(i << (width - 8));
    for (int bit = 0; bit < 8; bit++)
      value = static_cast<uint16_t>((value & top) ? (value << 1) ^ polynomial : value << 1);
    table[i] = value;
  }
}

// Every update call reads these tables, so this must run first; the modules run it as an early
// hook.
void crcInit() {
  crcMakeTable(0x85, 8, crc8Table);
  crcMakeTable(0x1021, 16, crc16Table);
}

// Each byte indexes the table with the low byte of crc XOR the data byte; the caller supplies the
// start value and can chain calls by passing the previous result.
uint16_t crc8Update(const void *data, uint16_t length, uint16_t crc) {
  auto *bytes = static_cast<const uint8_t *>(data);
  for (uint16_t i = 0; i < length; i++)
    crc = static_cast<uint16_t>((crc << 8) ^ crc8Table[(bytes[i] ^ crc) & 0xFF]);
  return crc;
}

// Indexes with the high byte of crc XOR the data byte (MSB first); the uint16_t length limits one
// call to 65535 bytes.
uint16_t crc16Update(const void *data, uint16_t length, uint16_t crc) {
  auto *bytes = static_cast<const uint8_t *>(data);
  for (uint16_t i = 0; i < length; i++)
    crc = static_cast<uint16_t>((crc << 8) ^ crc16Table[((crc >> 8) ^ bytes[i]) & 0xFF]);
  return crc;
}
