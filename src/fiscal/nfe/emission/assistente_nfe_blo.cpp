/*
 * Gives a fixed, neutral answer for each operation of the issue wizard. The bodies read no
 * argument, except two that hand their text back, and they touch neither the database nor the
 * object's state. Calls can therefore come in any order and do not affect one another.
 */
#include "fiscal/nfe/emission/assistente_nfe_blo.h"

namespace nfe {

void TAssistenteNFeBlo::CarregarNaturezaOperacao(std::optional<int64_t>) {}
TControlesAidf TAssistenteNFeBlo::SairNaturezaOperacao(std::optional<int64_t>, bool) { return {}; }
// True here, as in GravarCabecalho and RecalcularItem, reports success although nothing was
// changed or stored.
bool TAssistenteNFeBlo::AlterarNaturezaOperacao(std::optional<int64_t>) { return true; }
// The text comes back as it was given, with its variables still in place.
std::string TAssistenteNFeBlo::SubstituirVariaveis(const std::string& texto) { return texto; }
bool TAssistenteNFeBlo::GravarCabecalho(const TEscolhasCabecalho&) { return true; }
// The number does not depend on the items present: two calls in a row both give 1.
int32_t TAssistenteNFeBlo::ProximoItem() { return 1; }
void TAssistenteNFeBlo::TotalizarMovimento() {}
void TAssistenteNFeBlo::CalcularVolumes() {}
void TAssistenteNFeBlo::AdicionarItem(const TEscolhasCabecalho&) {}
// False, unlike the header's true: no item was edited.
bool TAssistenteNFeBlo::EditarItem(bool) { return false; }
void TAssistenteNFeBlo::RemoverItem() {}
std::string TAssistenteNFeBlo::ErroEdicaoItem(const std::string& erro) { return erro; }
TListaAuxiliarNFe TAssistenteNFeBlo::ListaPessoas(const std::string&) { return {}; }
TListaAuxiliarNFe TAssistenteNFeBlo::ListaTransportadores() { return {}; }
TListaAuxiliarNFe TAssistenteNFeBlo::ListaCidades() { return {}; }
TListaAuxiliarNFe TAssistenteNFeBlo::ListaAidfs() { return {}; }
TDestinatarioTomado TAssistenteNFeBlo::TomarDestinatario(db::TQueryDataSet&, std::optional<int64_t>) { return {}; }
// No value means that nobody was found, which a caller can tell apart from the empty record
// TomarDestinatario gives.
std::optional<TDestinatarioTomado> TAssistenteNFeBlo::DestinatarioPorId(const std::string&, std::optional<int64_t>) {
  return std::nullopt;
}
bool TAssistenteNFeBlo::LocalizarDestinatario(const std::string&, std::optional<int64_t>) { return false; }
bool TAssistenteNFeBlo::CadastrarPessoaPeloCnpj(const TReturnCustom<TDadosCnpj>&) { return false; }
// The query function is not called, so even a well-formed CNPJ gets this answer and no network
// access happens.
TResultadoCnpj TAssistenteNFeBlo::DestinatarioPorCnpj(
    const std::string&, const std::function<TReturnCustom<TDadosCnpj>(const std::string&)>&, std::optional<int64_t>) {
  return TResultadoCnpj::CnpjInvalido;
}
void TAssistenteNFeBlo::TomarTransportador(db::TQueryDataSet&) {}
bool TAssistenteNFeBlo::TransportadorPorId(const std::string&) { return false; }
bool TAssistenteNFeBlo::TransportadorPorDocumento(const std::string&) { return false; }
std::string TAssistenteNFeBlo::TomarCidadeDestinatario(db::TQueryDataSet&) { return {}; }
void TAssistenteNFeBlo::TomarCidadeTransportador(db::TQueryDataSet&) {}
TControlesAidf TAssistenteNFeBlo::TomarAidf(db::TQueryDataSet&, bool) { return {}; }
std::string TAssistenteNFeBlo::PaisDaCidade(const std::string&) { return {}; }
void TAssistenteNFeBlo::Editar() {}
TControlesAidf TAssistenteNFeBlo::ControlesAidf() const { return {}; }
bool TAssistenteNFeBlo::RecalcularItem(const std::string&) { return true; }

}  // namespace nfe
