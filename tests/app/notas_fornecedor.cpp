/*
 * Builds signed and authorised supplier notes for the tests, writes the authority behind their
 * certificates into a trust folder and drops the emitters left over.
 */
#include "notas_fornecedor.h"

#include "emission/emissor_nfe.h"
#include "inbound/notas_recebidas.h"
#include "platform/rtl/datetime.h"

namespace programatest {

TNotaFornecedor NotaDeFornecedor(int nNF) {
  // Issued two days ago: inside the radar's three months.
  const inboundtest::TNotaAssinada nota = inboundtest::Assinar(
      [nNF](nfe::TNFe& n) {
        inboundtest::NotaSimples(n, kCnpjFornecedor, kCnpjEmpresa, nNF);
        // The date is set in the callback, before signing; changed later, it would no longer match
        // the digest.
        n.Ide.dEmi = Now() - 2;
      },
      inboundtest::CertificadoDe(kCnpjFornecedor));
  return {nota.chave, inboundtest::Autorizada(nota), nota.digest};
}

void InstalarAutoridade(const std::string& pastaConfiaveis) {
  std::filesystem::create_directories(pastaConfiaveis);
  inboundtest::Gravar(std::filesystem::path(pastaConfiaveis) / "ac-teste.pem", inboundtest::Certificados().ca.CertPem());
}

void DescartarEmissores() { nfe::TEmissorNFe::DescartarTudo(); }

}  // namespace programatest
