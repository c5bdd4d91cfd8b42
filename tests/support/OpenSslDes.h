#pragma once
// openssl's DES-CBC as a reference for the field cipher (the legacy provider has DES).

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "TestText.h"

// True when openssl runs and its legacy provider enciphers DES.
inline bool have_openssl() {
    return std::system("openssl version >/dev/null 2>&1") == 0 &&
           std::system("printf 12345678 | openssl enc -des-cbc -provider legacy -provider default "
                       "-K 0123456789abcdef -iv 0000000000000000 -nopad >/dev/null 2>&1") == 0;
}

// openssl's DES-CBC of whole blocks, without padding, enciphering or deciphering with the key and
// IV; its files go to the folder dir. "openssl failed" when it does not run.
inline std::string openssl_des_cbc(const std::string &dir, bool decipher, const std::string &data,
                                   const uint8_t key[8], const uint8_t iv[8]) {
    const std::string in = dir + "/openssl-in.bin";
    const std::string out = dir + "/openssl-out.bin";
    std::ofstream(in, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    const std::string command = std::string("openssl enc ") + (decipher ? "-d " : "") +
                                "-des-cbc -provider legacy -provider default -nopad -K " + hex_of(key, 8) +
                                " -iv " + hex_of(iv, 8) + " -in " + in + " -out " + out + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "openssl failed";
    std::ifstream result(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(result), std::istreambuf_iterator<char>());
}
