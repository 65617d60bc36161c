/*
 * Builds the text of one complete note for each of the layouts 4.00, 3.10, 2.00 and 1.10, ready to
 * hand to whatever reads the TXT form. Each line is a record: a tag, then fields split by "|",
 * where an empty field still holds its place, so adding or dropping a bar shifts every value after
 * it. The functions share no state, and only the 4.00 note takes arguments.
 */
#pragma once
// Small NF-e notes in the TXT form, one per layout version, written after the layout of each version.
#include <string>

namespace txttest {

// 44 digits: 35, 2403, the emitter's CNPJ, model 55, series 001, number 000000123, then 1,
// 00000123 and the final digit.
inline const std::string kChave400 = "35240311222333000181550010000001231000001236";

// Each argument replaces only its own field: another number does not change the key, so a caller
// who needs both to agree passes both.
inline std::string Nota400(const std::string& numero = "123", const std::string& chave = kChave400,
                           const std::string& natOp = "VENDA DE MERCADORIA", const std::string& cfop = "5102") {
  // The amounts follow from the item: 10 x 25.5 = 255, of which 18% is 45.9, 1% is 2.55, 1.65% is
  // 4.21 (rounded from 4.2075) and 7.6% is 19.38. W02 repeats them, so change them together.
  return "A|4.00|NFe" + chave + "|\n"
         "B|35|00000123|" + natOp + "|55|1|" + numero +
         "|2024-03-05T10:20:30-03:00|2024-03-06T14:32:00-03:00|1|1|3550308|1|1|6|2|1|1|1|0|EMISSOR 1.0|||\n"
         "C|EMITENTE &amp; CIA LTDA|EMITENTE|111222333444|||4711|3|\n"
         "C02|11222333000181|\n"
         "C05|RUA A|100||CENTRO|3550308|SAO PAULO|SP|1310100|1058|BRASIL|1133334444|\n"
         "E|CLIENTE FINAL LTDA|1|987654321|||cliente@exemplo.com|\n"
         "E02|11444777000161|\n"
         "E05|RUA B|200|SALA 1|BAIRRO|3304557|RIO DE JANEIRO|RJ|20040002|1058|BRASIL|2122223333|\n"
         "H|7|LOTE 9|\n"
         "I|00123|7891234567895|ARROZ 5KG|10063021||" + cfop +
         "|kg|10|25.5|255|7891234567895|KG|10|25.123456|1|2|3|4|1|PED1|1|FCI1|S|11222333000181|BEN1|\n"
         "M|10.5|\n"
         "N|\n"
         "N02|0|00|3|255|18|45.9|1|2.55|\n"
         "O||||999|\n"
         "O07|50|10|\n"
         "O10|100|10|0|\n"
         "Q|\n"
         "Q02|01|255|1.65|4.21|\n"
         "S|\n"
         "S02|01|255|7.6|19.38|\n"
         "W|\n"
         "W02|255|45.9|0|2.55|0|0|0|0|255|1|2|3|0|10|0|4.21|19.38|4|265|10.5|\n"
         "X|0|\n"
         "X03|TRANSPORTES X|123456|RUA C|CAMPINAS|SP|\n"
         "X04|55666777000188|\n"
         "X18|ABC1234|SP|RNTC1|\n"
         "X25a|V123|\n"
         "X26|2|CAIXA|MARCA|1|10.5|11|\n"
         "X33|L1|\n"
         "YA|\n"
         "YA01|0|03|265|\n"
         "YA04|11222333000181|01|AUT1|\n"
         "YA09|5|\n"
         "Z|FISCO|COMPL &amp; MAIS|\n";
}

// Here B has one more field before the model, the times carry no offset, the recipient is a person
// (E03 instead of E02) and the payment fits on one YA line.
inline std::string Nota310() {
  return "A|3.10|NFe35150311222333000181550010000000451000000453|\n"
         "B|35|00000045|COMPRA|1|55|1|45|2015-03-05T08:00:00|2015-03-05T09:15:00|0|1|3550308|1|1|3|2|1|0|1|0|EM "
         "3|||\n"
         "C|EMITENTE|EMIT|111||||1|\n"
         "C02|11222333000181|\n"
         "C05|RUA A|1||CENTRO|3550308|SAO PAULO|SP|1310100|1058|BRASIL||\n"
         "E|DESTINO|9|ISENTO||||\n"
         "E03|12345678909|\n"
         "E05|RUA B|2||B|3550308|SAO PAULO|SP|1310200|1058|BRASIL||\n"
         "H|1||\n"
         "I|55||FEIJAO|||5102|UN|1|8|8||UN|1|8|||||1||||\n"
         "I80|L1|1|2015-01-01|2016-01-01||\n"
         "K|LOTE7|2|2015-01-01|2016-01-01|9.9|\n"
         "N10c|0|102|1.25|0.1|\n"
         "W02|8|0|0|0|0|8|0|0|0|0|0|0|0|0|8|1|\n"
         "X|9|\n"
         "YA|01|8|1|11222333000181|01|A1|\n";
}

// Dates and the exit time are separate fields in this layout, and the recipient has no E05 address
// record.
inline std::string Nota200() {
  return "A|2.00|NFe35100311222333000181550010000000201000000205|\n"
         "B|35|00000020|VENDA|0|55|1|20|2010-03-05|2010-03-06|14:32:10|1|3550308|1|1|5|2|1|0|EM 2|||\n"
         "C|EMITENTE|EMIT|111||||1|\n"
         "C02|11222333000181|\n"
         "C05|RUA A|1||CENTRO|3550308|SAO PAULO|SP|1310100|||\n"
         "E|DESTINO|123|||\n"
         "E02|11444777000161|\n"
         "H|1||\n"
         "I|77||CAFE|||5102|UN|2|5|10||UN|2|5|||||1||||\n"
         "K|LOTE2|3|2010-01-01|2011-01-01|7.5|\n"
         "N10a|1|90|3|10|||||||||||SP|\n"
         "W02|10|0|0|0|10|0|0|0|0|0|0|0|0|10|0|\n";
}

// B has no exit time here and C ends without the last value the later layouts give.
inline std::string Nota110() {
  return "A|1.10|NFe35080311222333000181550010000000101000000106|\n"
         "B|35|00000010|VENDA|0|55|1|10|2008-03-05|2008-03-06|1|3550308|1|1|1|2|1|0|EM 1|\n"
         "C|EMITENTE|EMIT|111||||\n"
         "C02|11222333000181|\n"
         "C05|RUA A|1||CENTRO|3550308|SAO PAULO|SP|1310100|0|XX||\n"
         "E|DESTINO|123||\n"
         "E02|11444777000161|\n"
         "H|1||\n"
         "I|88||ACUCAR||||5102|UN|1|3|3||UN|1|3|||\n"
         "K|LOTE1|4|2008-01-01|2009-01-01|6.5|\n"
         "N10|0|00|3|3||18|0.54|\n"
         "W02|3|0.54|0|0|3|0|0|0|0|0|0|0|0|3|0|\n";
}

}  // namespace txttest
