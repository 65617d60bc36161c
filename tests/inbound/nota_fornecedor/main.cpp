// velmora_nota_fornecedor FILE EMITTER_CNPJ EMITTER_NAME RECIPIENT_CNPJ NUMBER QUANTITY UNIT_VALUE [TRUST_FOLDER]
// Writes an authorised NF-e (nfeProc) as a supplier sends it, for trying the XML import on the real program:
// signed with a certificate that names the emitter and joined with SEFAZ's protocol, both of this moment (a
// note older than last year is refused on entry), from an emitter in São Paulo with a state registration that
// the program's check accepts. The authority of the certificate goes into the trust folder when one is given.
// Prints the access key.
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

#include "base/validation.h"
#include "dfe/time_zone.h"
#include "inbound/notas_recebidas.h"
#include "platform/rtl/datetime.h"

namespace {

// The supplier's state registration, which the program checks when it registers the supplier and saves the entry:
// the CNPJ's root in its first digits and whichever check digits the program's own rule for the state accepts.
std::string InscricaoEstadual(const std::string& cnpj, const std::string& uf) {
  const std::string raiz = cnpj.substr(0, 8);
  for (char d9 = '0'; d9 <= '9'; ++d9)
    for (char d12 = '0'; d12 <= '9'; ++d12) {
      const std::string ie = raiz + d9 + "01" + d12;
      if (ValidarIE(ie, uf)) return ie;
    }
  throw std::runtime_error("nenhuma inscrição estadual válida em " + uf + " para o CNPJ " + cnpj);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8 && argc != 9) {
    std::cerr << "uso: velmora_nota_fornecedor ARQUIVO CNPJ_EMITENTE NOME_EMITENTE CNPJ_DESTINATARIO NUMERO "
                 "QUANTIDADE VALOR_UNITARIO [PASTA_CONFIAVEIS]\n";
    return 2;
  }
  const std::string arquivo = argv[1], emitente = argv[2], nome = argv[3], destinatario = argv[4];
  const int numero = std::atoi(argv[5]);
  const double qtde = std::atof(argv[6]), valor = std::atof(argv[7]);
  try {
    // The supplier's own clock, in São Paulo as the emitter's address: a computer kept in UTC would date the note
    // past midnight while the shop's clock is still on the evening before.
    UsarRelogioDaLoja([] { return std::string("SP"); });
    const TDateTime agora = Now();
    fakes::TTestCa ca;
    const fakes::TTaxpayerCertificate certificado = ca.IssueTaxpayer(inboundtest::Titular(nome, emitente));
    const inboundtest::TNotaAssinada nota = inboundtest::Assinar(
        [&](nfe::TNFe& n) {
          inboundtest::NotaSimples(n, emitente, destinatario, numero);
          n.Ide.dEmi = agora;
          n.Emit.xNome = nome;
          n.Emit.IE = InscricaoEstadual(emitente, n.Emit.EnderEmit.UF);
          const Currency total = Currency(qtde * valor);
          nfe::TProd& p = n.Det.Items(0)->Prod;
          p.qCom = p.qTrib = Currency(qtde);
          p.vUnCom = p.vUnTrib = valor;
          p.vProd = total;
          n.Total.ICMSTot.vProd = n.Total.ICMSTot.vNF = n.pag.Items(0)->vPag = total;
        },
        certificado);
    std::string protocolo = inboundtest::Protocolo(nota.chave, nota.digest);
    const std::string recebido = "<dhRecbto>";
    const std::size_t data = protocolo.find(recebido) + recebido.size();
    std::string hora = DateTimeToISO(agora);
    hora[10] = 'T';
    protocolo.replace(data, hora.size(), hora);
    const std::string xml = inboundtest::Autorizada(nota, protocolo);
    if (xml.empty()) {
      std::cerr << "não foi possível montar o nfeProc\n";
      return 1;
    }
    inboundtest::Gravar(arquivo, xml);
    if (argc == 9) {
      std::filesystem::create_directories(argv[8]);
      inboundtest::Gravar(std::filesystem::path(argv[8]) / ("ac-" + nota.chave + ".pem"), ca.CertPem());
    }
    std::cout << nota.chave << "\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
