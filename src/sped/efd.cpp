#include "sped/efd.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"
#include "sped/gravar_arquivo.h"
#include "sped/leiaute_efd.h"

namespace efd {

namespace {

namespace fs = std::filesystem;

// Less than the shortest C100 line, of a cancelled note, with its CR LF.
constexpr uint64_t kBytesC100 = 50;

void SalvarLinhas(const TLinhas& linhas, const std::string& arquivo) {
  size_t tamanho = 0;
  for (const std::string& l : linhas) tamanho += l.size() + 2;
  std::string texto;
  texto.reserve(tamanho);
  for (const std::string& l : linhas) texto.append(l).append("\r\n");
  GravarArquivo(Utf8ToWin1252(texto, TUnmappable::Replace), arquivo);
}

// The file's lines as they pass: each converted to Windows-1252 with its CR LF, and counted for block 9.
class TSaidaEFD : public TSaidaLinhas {
 public:
  explicit TSaidaEFD(TArquivoEmCurso& arquivo) : fArquivo(arquivo) {}
  void Linha(const std::string& linha) override {
    // Plain ASCII, most lines, reads the same in both.
    if (std::all_of(linha.begin(), linha.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      fArquivo.Escrever(linha);
    else
      fArquivo.Escrever(Utf8ToWin1252(linha, TUnmappable::Replace));
    fArquivo.Escrever("\r\n");
    fContagem.Contar(linha);
  }
  const TContagemRegistros& Contagem() const { return fContagem; }

 private:
  TArquivoEmCurso& fArquivo;
  TContagemRegistros fContagem;
};

// A block keeps its lines again however its writing ends.
struct TEscoamento {
  TBaseEFD& bloco;
  ~TEscoamento() { bloco.Escoar(nullptr); }
};

// Closes the progress window however the generation ends.
struct TProgressoAberto {
  ~TProgressoAberto() { FecharProgresso(); }
};

}  // namespace

TEFD::TEFD(db::TConnection* conector) : fConector(conector) {
  if (!conector) throw Exception("Informe um conector.");
  FBloco0 = std::make_unique<TBloco0>(conector);
  FBlocoB = std::make_unique<TBlocoB>(conector);
  FBlocoC = std::make_unique<TBlocoC>(conector);
  FBlocoD = std::make_unique<TBlocoD>(conector);
  FBlocoE = std::make_unique<TBlocoE>(conector);
  FBlocoG = std::make_unique<TBlocoG>(conector);
  FBlocoH = std::make_unique<TBlocoH>(conector);
  FBlocoK = std::make_unique<TBlocoK>(conector);
  FBloco1 = std::make_unique<TBloco1>(conector);
  FBloco9 = std::make_unique<TBloco9>(conector);
}

TEFD::~TEFD() = default;

std::string TEFD::NomeArquivoErros(const std::string& arquivo) {
  const fs::path p(arquivo);
  return (p.parent_path() / (p.stem().string() + "_Erros" + p.extension().string())).string();
}

void TEFD::Verificar(const std::string& arquivo) const {
  CodigoLeiaute(DataInicio);
  // Block E's due dates fall on this day of the following month, or on its last day when it is shorter.
  const int dia = DadosEmpresa.DiaPagamentoICMS;
  if (dia < 1 || dia > 31)
    throw Exception("O dia de pagamento do ICMS da empresa (DiaPagamentoICMS) é inválido: " + std::to_string(dia) +
                    ".");
  const std::string pasta = PastaDoArquivo(arquivo);
  std::error_code erro;
  if (!fs::is_directory(pasta, erro) || ::access(pasta.c_str(), W_OK) != 0)
    throw Exception("A pasta " + pasta + " não existe ou não permite gravar.");
}

std::string TEFD::Salvar(const std::string& arquivo) {
  fSemErros = true;
  fArqErros.clear();
  fLinhasGravadas = 0;
  fErros.clear();
  Limpar();
  std::string resultado;
  try {
    Verificar(arquivo);
    Gerar(arquivo);
    if (fSemErros) resultado = arquivo;
  } catch (const std::exception& e) {
    Limpar();
    throw Exception("TEFD.Salvar\r" + std::string(e.what()));
  }
  return resultado;
}

void TEFD::Gerar(const std::string& arquivo) {
  FBloco0->DataInicio = DataInicio;
  FBloco0->DataFim = DataFim;
  FBloco0->GravarDadosLMC = GravarDadosLMC;
  if (GerarInventario) FBloco0->DataInventario = DataInventario;
  FBlocoC->Perffil = DadosEmpresa.Perfil;
  FBlocoC->GravarDadosECF = GravarDadosECF;
  FBlocoC->GravarDadosLMC = GravarDadosLMC;
  FBlocoC->DataInicio = DataInicio;
  FBlocoC->DataFim = DataFim;
  FBlocoC->OrigemCSTs = OrigemCSTs;
  FBlocoE->DataInicio = DataInicio;
  FBlocoE->DataFim = DataFim;
  if (GerarInventario) FBlocoH->DataFim = DataInventario;
  FBlocoK->DataInicio = DataInicio;
  FBlocoK->DataFim = DataFim;
  FBloco1->GravarDadosLMC = GravarDadosLMC;
  FBloco1->DataInicio = DataInicio;
  FBloco1->DataFim = DataFim;

  TProgressoAberto progresso;
  MostrarProgresso("EFD - SPED", "Iniciando Exportação", "...", 9);
  Sleep(1000);
  const struct {
    const char* nome;
    TBlocoEFD* bloco;
  } blocos[] = {{"0", FBloco0.get()}, {"B", FBlocoB.get()}, {"C", FBlocoC.get()}, {"D", FBlocoD.get()},
                {"E", FBlocoE.get()}, {"G", FBlocoG.get()}, {"H", FBlocoH.get()}, {"K", FBlocoK.get()},
                {"1", FBloco1.get()}, {"9", FBloco9.get()}};
  // The lines go to the file as the blocks make them, counted by code for block 9; the file takes its name only
  // when no writer found a problem.
  // At least a C100 line for each note of the period.
  TArquivoEmCurso saida(arquivo, TamanhoMinimoDoPeriodo(*fConector, DataInicio, DataFim,
                                                        "m.tpNota IN ('NFe', 'NFCe') AND m.stMov IN ('E', 'C', 'R', 'D')"
                                                        " AND m.modoMov IN ('S', 'E')",
                                                        kBytesC100, 0));
  TSaidaEFD linhas(saida);
  for (const auto& b : blocos) {
    MostrarProgresso("", std::string("Gerando Bloco ") + b.nome, "...", 0);
    if (b.bloco == FBlocoE.get()) {
      FBlocoE->LstC190 = &FBlocoC->LstC190();
      FBlocoE->ApuracaoNotas = &FBlocoC->Apuracao();
    }
    if (b.bloco == FBlocoK.get()) FBlocoK->IDs = FBloco0->IDs();
    if (b.bloco == FBloco9.get()) FBloco9->SetContagem(linhas.Contagem());
    b.bloco->Escoar(&linhas);
    TEscoamento fim{*b.bloco};
    b.bloco->GetStrings();
    // An authorised NFC-e with every item cancelled is no document the file can carry as it stands: C100 names
    // them as it reads the notes, and the file is given up before it takes its name.
    if (b.bloco == FBlocoC.get() && !FBlocoC->NfceSemItens().empty()) {
      std::string notas;
      for (const TBlocoC::TNfceSemItens& n : FBlocoC->NfceSemItens())
        notas += "\rNFC-e " + n.numNF + " série " + n.serie + " (movimentação " + std::to_string(n.id) + ")";
      throw Exception("NFC-e autorizada com todos os itens cancelados: cancele a nota ou corrija seus itens antes de "
                      "gerar o arquivo." + notas);
    }
    b.bloco->Despejar();
    AvancarProgresso(600);
  }

  // Block B records nothing.
  TLinhas erros;
  for (const TBaseEFD* b : {static_cast<const TBaseEFD*>(FBloco0.get()), static_cast<const TBaseEFD*>(FBlocoC.get()),
                            static_cast<const TBaseEFD*>(FBlocoD.get()), static_cast<const TBaseEFD*>(FBlocoE.get()),
                            static_cast<const TBaseEFD*>(FBlocoG.get()), static_cast<const TBaseEFD*>(FBlocoH.get()),
                            static_cast<const TBaseEFD*>(FBlocoK.get()), static_cast<const TBaseEFD*>(FBloco1.get()),
                            static_cast<const TBaseEFD*>(FBloco9.get())})
    erros.insert(erros.end(), b->GetErros().begin(), b->GetErros().end());

  if (erros.empty()) {
    saida.Concluir();
    fLinhasGravadas = linhas.Contagem().Total();
    MostrarProgresso("", "Exportação concluída com Sucesso!", " ", 0);
  } else {
    const std::string nome = NomeArquivoErros(arquivo);
    SalvarLinhas(erros, nome);
    fErros = std::move(erros);
    MostrarProgresso("", "Erro ao Exportar Aquivo SPED!", " ", 0);
    fSemErros = false;
    fArqErros = nome;
  }
}

}  // namespace efd
