// The model drivers: how each scale is asked, how it is waited for and how one answer is read.
#include <algorithm>
#include <cctype>

#include "devices/scales/scale.h"
#include "dfe/format_settings.h"
#include "dfe/text_number.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace {

constexpr char STX = '\x02', ETX = '\x03', CR = '\x0D', LF = '\x0A', SOH = '\x01', TAB = '\x09';

// 1-based copy: a start past the end gives "".
std::string Copy(const std::string& s, int pos, int len) {
  // A start below 1 moves to 1 without shortening len, so Copy("ABCDE", 0, 3) gives "ABC". A
  // negative len gives an empty string, which is what callers get when the closing mark they
  // measure to is missing.
  if (pos < 1) pos = 1;
  if (len <= 0 || static_cast<size_t>(pos) > s.size()) return "";
  return s.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(len));
}
// Returns a 1-based position, or 0 for no match. As C++ strings count from 0, r.substr(p) starts
// just after a one-character mark, and with p at 0 it keeps the whole answer.
int Pos(const std::string& sub, const std::string& s) {
  const size_t p = s.find(sub);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}
int Pos(char c, const std::string& s) { return Pos(std::string(1, c), s); }
int UltimaPos(char c, const std::string& s) {
  const size_t p = s.rfind(c);
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}
// Works byte by byte and keeps the length, so a position found in the upper-case copy is valid in
// the original text.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads the field after the first STX up to ETX, or to CR, or to the end when neither came. Asking
// and waiting are left to the base class.
class TDAZoBALFilizola : public TDAZoBALClass {
 public:
  explicit TDAZoBALFilizola(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Filizola"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    const int p = Pos(STX, r);
    std::string resto = p > 0 ? r.substr(static_cast<size_t>(p)) : r;
    size_t fim = resto.find(ETX);
    if (fim == std::string::npos) fim = resto.find(CR);
    const std::string campo = Trim(resto.substr(0, fim));
    if (campo.empty()) return 0;
    // Up to 10 characters are read whole. From 11 on, only the first six are the weight, in
    // thousandths: "00125000000" is cut to "001250" and gives 1.25.
    if (campo.size() < 11) return RegraNumero(campo, 1000);
    double v = 0;
    if (LerDecimal(AplicarSeparadores(campo.substr(0, 6)), v)) return v / 1000;
    return LetraStatus(campo, "INS", 0);
  }
};

// Recognises the frame layout anew in each answer instead of being told it, and keeps the name of
// the last one found in fpProtocolo for the log.
class TDAZoBALToledo : public TDAZoBALClass {
 public:
  explicit TDAZoBALToledo(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Toledo"; }
  std::string fpProtocolo = "Não Definido";
  int fpDecimais = 1000;
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    // The last STX is taken, so when one read holds several frames the latest is used.
    const int p = UltimaPos(STX, r);
    std::string campo;
    const std::string depois = p > 0 ? r.substr(static_cast<size_t>(p)) : r;
    // The order of the tests matters: they run from the most specific layout to the loosest, and a
    // frame of the first kind holds an ETX, so it would also pass the third test.
    if (Copy(r, p + 1, 2) == "02" && Copy(r, p + 60, 1) == std::string(1, ETX)) {
      fpProtocolo = "Protocolo Eth";
      const std::string apartir = Copy(r, p, static_cast<int>(r.size()));
      fpUltimaResposta = apartir.substr(0, apartir.find(ETX));
      campo = Copy(r, p + 6, 6);
    } else if (Copy(r, p + 21, 1) == std::string(1, CR)) {
      fpProtocolo = "Protocolo A";
      if (r.size() >= 9 && (static_cast<unsigned char>(r[8]) & 0x08)) fpDecimais = 100;
      campo = Copy(r, p + 2, 6);
    } else if (depois.find(ETX) != std::string::npos) {
      fpProtocolo = "Protocolo B";
      campo = depois.substr(0, depois.find(ETX));
    } else {
      fpProtocolo = "Protocolo C";
      // The last resort, for answers without ETX: everything up to CR, with each "kg" cut out
      // because letters would make the number unreadable. "1,250kg" becomes "1,250" and reads
      // 1.25.
      campo = depois.substr(0, depois.find(CR));
      size_t k;
      while ((k = campo.find("kg")) != std::string::npos) campo.erase(k, 2);
    }
    return RegraNumero(Trim(campo), fpDecimais);
  }

 protected:
  // Called by LeSerial after the interpretation, so fpProtocolo describes the answer being logged;
  // when the read itself failed it keeps its former value.
  void LogResultado() override {
    if (!ArqLOG.empty())
      GravaLog("              UltimoPesoLido: " + PesoToStr(fpUltimoPesoLido) + " - Resposta: " + fpUltimaResposta +
               " - Protocolo: " + fpProtocolo);
  }
};

// Reads the second line of a multi-line answer and reports a malformed one as -9, which also ends
// AguardarPesoEstavel, as that repeats only on -1.
class TDAZoBALToledo2090 : public TDAZoBALClass {
 public:
  explicit TDAZoBALToledo2090(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Toledo 2090"; }
  // Unlike the base method this sends the ENQ without purging, so input already queued stays
  // available to the next read.
  void SolicitarPeso() override {
    LogEnvio("\x05");
    fpDevice->EnviaString("\x05");
  }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return -9;
    std::vector<std::string> linhas;
    std::string atual;
    for (size_t i = 0; i < r.size(); ++i) {
      if (r[i] == CR || r[i] == LF) {
        linhas.push_back(atual);
        atual.clear();
        // CR followed by LF is one line end; counted as two, it would add an empty line and push
        // the wanted one out of linhas[1].
        if (r[i] == CR && i + 1 < r.size() && r[i + 1] == LF) ++i;
      } else {
        atual += r[i];
      }
    }
    if (!atual.empty()) linhas.push_back(atual);
    // The first line is never interpreted, so an answer that begins in the middle of a frame loses
    // only that piece.
    if (linhas.size() < 2) return -9;
    const std::string& l = linhas[1];
    // STX may be the first or the second character, but the field starts at the fifth in both
    // cases. The length must be 16 or 17 because it decides the divisor below.
    if ((l.empty() || (l[0] != STX && (l.size() < 2 || l[1] != STX))) || (l.size() != 16 && l.size() != 17))
      return -9;
    const std::string campo = Copy(l, 5, 7);
    if (Trim(campo).empty()) return -9;
    const std::string c = AplicarSeparadores(campo);
    double peso = 0;
    int64_t inteiro = 0;
    if (c.find(',') == std::string::npos && c.find('.') == std::string::npos) {
      if (!LerInteiro(c, inteiro)) return -9;
      // "0001250" is 1.25 in a line of 16 characters and 12.5 in one of 17.
      peso = static_cast<double>(inteiro) / (l.size() == 16 ? 1000 : 100);
    } else if (!LerDecimal(c, peso)) {
      return -9;
    }
    if (l[2] == 'r') return -peso;
    if (l[2] == 's') return -10;
    return peso;
  }
};

// Three (or with five answers, the last three) equal readings make a stable weight.
class TDAZoBALIguais : public TDAZoBALClass {
 public:
  // n must be at least 3, because LeSerial compares the last three readings by index.
  TDAZoBALIguais(TDAZoComponent* o, int n) : TDAZoBALClass(o), fN(n) {}
  // Each of the fN answers ends at CR and is given the full timeout, so one call can last about fN
  // times MillisecTimeOut. Readings of 1.2, 1.3, 1.25, 1.25 and 1.25 give 1.25; a difference among
  // the last three gives -1, and AguardarPesoEstavel then tries again.
  void LeSerial(int MillisecTimeOut) override {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    try {
      std::vector<double> leituras;
      for (int i = 0; i < fN; ++i) {
        fpUltimaResposta = fpDevice->LeString(MillisecTimeOut, 0, std::string(1, CR));
        LogResposta(fpUltimaResposta);
        leituras.push_back(InterpretarUma(fpUltimaResposta));
      }
      const double u = leituras[static_cast<size_t>(fN - 1)];
      // Exact comparison of doubles is enough here, as equal text converts to the same value.
      fpUltimoPesoLido = (leituras[static_cast<size_t>(fN - 2)] == u && leituras[static_cast<size_t>(fN - 3)] == u) ? u : -1;
    } catch (const std::exception& e) {
      fpUltimoPesoLido = -9;
      // The error text takes the place of the answer, where the base LeSerial keeps what was read.
      fpUltimaResposta = e.what();
    }
    LogResultado();
  }
  double InterpretarRepostaPeso(const AnsiString& r) override { return InterpretarUma(r); }

 protected:
  // Reads a single answer. LeSerial applies it to each one it collects, and InterpretarRepostaPeso
  // exposes it without the stability test.
  virtual double InterpretarUma(const AnsiString& r) = 0;

 private:
  int fN;
};

// Takes five answers per reading, so the first two do not count towards stability. CriarDriverBAL
// also uses it for the Ti420, under another name.
class TDAZoBALToledo2180 : public TDAZoBALIguais {
 public:
  explicit TDAZoBALToledo2180(TDAZoComponent* o, const char* nome = "Toledo 2180") : TDAZoBALIguais(o, 5) {
    fpModeloStr = nome;
  }

 protected:
  double InterpretarUma(const AnsiString& r) override {
    if (r.empty()) return 0;
    // The six characters after the back quote are the weight, used without a divisor: "01.250"
    // gives 1.25. Without the quote, or with an unreadable field, the answer counts as 0 and not
    // as a status code.
    const int p = Pos('`', r);
    const std::string campo = p == 0 ? "I" : Copy(r, p + 1, 6);
    double v = 0;
    return LerDecimal(AplicarSeparadores(campo), v) ? v : 0;
  }
};

// Takes four answers and compares the last three. Each answer carries several labelled values,
// from which one weight is chosen.
class TDAZoBALLucasTec : public TDAZoBALIguais {
 public:
  explicit TDAZoBALLucasTec(TDAZoComponent* o) : TDAZoBALIguais(o, 4) { fpModeloStr = "LucasTec"; }

 protected:
  // Finds the label in either case and reads the word before it: " 1,250 kg L" with "kg L" gives
  // 1.25. The word needs a space in front, so a number at the very start of the text gives 0.
  double Rotulo(const std::string& texto, const std::string& rotulo) {
    const int p = Pos(Upper(rotulo), Upper(texto));
    if (p == 0) return 0;
    std::string antes = TrimRight(texto.substr(0, static_cast<size_t>(p - 1)));
    const size_t b = antes.rfind(' ');
    if (b == std::string::npos) return 0;
    const std::string palavra = antes.substr(b + 1);
    try {
      return RegraNumero(palavra, 1000, "");
    } catch (...) {
      return 0;
    }
  }
  double InterpretarUma(const AnsiString& r) override {
    if (r.empty()) return 0;
    const int p = Pos(STX, r);
    std::string t = p > 0 ? r.substr(static_cast<size_t>(p)) : r;
    // An answer without "kg B ", trailing space included, is cut to one letter so that the next
    // line reads it as 0.
    if (t.find("kg B ") == std::string::npos) t = "I";
    if (t.size() < 2) return 0;
    const double l = Rotulo(t, "kg L"), tt = Rotulo(t, "kg T"), b = Rotulo(t, "kg B");
    // The L value wins when it is above 0, otherwise the B value is used. B below T gives -2: with
    // T at 0.2 and B at 0 the result is -2 whatever L holds.
    if (b >= tt) return l > 0 ? l : b;
    return -2;
  }
};

// Asks with "P" instead of ENQ and reads the text that lies between a blank and the letter k,
// after the last TAB.
class TDAZoBALMagna : public TDAZoBALClass {
 public:
  explicit TDAZoBALMagna(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Magna"; }
  void SolicitarPeso() override {
    LogEnvio("P");
    fpDevice->Limpar();
    fpDevice->EnviaString("P");
  }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    // The length is a position in the whole answer, so this copy may run past the CR; the cut at
    // 'k' below sets the real end. TAB, blank, "01250kg" and CR leave "01250", which reads 1.25.
    std::string campo = Copy(r, UltimaPos(TAB, r), UltimaPos(CR, r) - 1);
    const int b = Pos(' ', campo), k = Pos('k', campo);
    campo = Copy(campo, b, (k == 0 ? static_cast<int>(campo.size()) + 1 : k) - b);
    campo = Trim(campo);
    if (campo.empty()) return 0;
    double v = 0;
    if (campo.size() < 11) {
      // -99 marks a field that is no number, so a real weight of 0 is still returned as 0 and only
      // unreadable text reaches the test for 'N'.
      const double n = RegraNumero(campo, 1000, "", -99);
      if (n != -99) return n;
    } else if (LerDecimal(AplicarSeparadores(campo.substr(0, 6)), v)) {
      return v / 1000;
    }
    return campo[0] == 'N' ? -2 : 0;
  }
};

class TDAZoBALMagellan : public TDAZoBALClass {
 public:
  explicit TDAZoBALMagellan(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Magellan"; }
  int fpDecimais = 1000;
  void SolicitarPeso() override {
    LogEnvio("W");
    fpDevice->Limpar();
    fpDevice->EnviaString("W");
  }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    std::string campo;
    // The length alone tells two layouts apart. Below 21 characters the field is found by its
    // marks, from STX to ETX or CR; longer answers have it at a fixed place, characters 3 to 8.
    if (r.size() < 21) {
      const int p = Pos(STX, r);
      std::string d = r.substr(static_cast<size_t>(p));
      size_t f = d.find(ETX);
      if (f == std::string::npos) f = d.find(CR);
      campo = d.substr(0, f);
    } else {
      if (static_cast<unsigned char>(r[8]) & 0x08) fpDecimais = 100;
      campo = Copy(r, 3, 6);
    }
    campo = Trim(campo);
    if (campo.empty()) return 0;
    const char sep = CopiarFormatoSistema().DecimalSeparator;
    // Only the point is converted, and the last argument of RegraNumero keeps it from converting
    // commas too.
    std::replace(campo.begin(), campo.end(), '.', sep);
    return RegraNumero(campo, fpDecimais, "INS", 0, false, false);
  }
};

class TDAZoBALUranoPOP : public TDAZoBALClass {
 public:
  explicit TDAZoBALUranoPOP(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Urano"; }
  // Asks once and reads once after 600 ms, so an unstable -1 goes straight back to the caller
  // instead of being retried.
  double LePeso(int MillisecTimeOut) override {
    fpUltimoPesoLido = -1;
    SolicitarPeso();
    Sleep(600);
    LeSerial(MillisecTimeOut);
    return fpUltimoPesoLido;
  }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    std::string campo;
    const int p = Pos("PESO L:", r);
    if (p > 0) {
      const std::string t = Copy(r, p, 16);
      if (t.size() > 1) {
        const int a = Pos(':', t), g = Pos('g', t);
        // The field starts two places after the colon and ends three before 'g', leaving out a
        // blank on both sides: "PESO L: 1,250 kg" gives "1,250". If no 'g' is among the 16
        // characters, the length is negative and the weight reads 0.
        campo = Copy(t, a + 2, g - 3 - (a + 2) + 1);
      }
    } else if (const int k = Pos("kg", r); k > 0) {
      // Takes six characters and skips the one right before "kg": " 1,250 kg" gives 1.25.
      campo = Copy(r, k - 7, 6);
    }
    campo = Trim(campo);
    if (campo.empty()) return 0;
    return RegraNumero(campo, 1000, "IN");
  }
};

// Expects frames of SOH, weight, one letter and STX from a scale that transmits by itself: LePeso
// waits for a stable one without sending a request.
class TDAZoBALLider : public TDAZoBALClass {
 public:
  explicit TDAZoBALLider(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Lider"; }
  double LePeso(int MillisecTimeOut) override { return AguardarPesoEstavel(MillisecTimeOut, false); }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    std::string s = r;
    const std::string u = Upper(r);
    size_t p = u.rfind(std::string("E") + STX);
    if (p == std::string::npos) p = u.rfind(std::string("I") + STX);
    if (p != std::string::npos) {
      s = r.substr(0, p + 2);
      const size_t soh = s.rfind(SOH);
      if (soh != std::string::npos) s = s.substr(soh);
    }
    if (!s.empty() && s.front() == SOH) s.erase(0, 1);
    if (!s.empty() && s.back() == STX) s.pop_back();
    // Blanks become zeros because LerDecimal rejects a gap inside the number: "  1,250E" turns
    // into "001,250E" and reads 1.25.
    std::replace(s.begin(), s.end(), ' ', '0');
    s = AplicarSeparadores(s);
    if (s.empty()) return 0;
    const char st = static_cast<char>(std::toupper(static_cast<unsigned char>(s.back())));
    s.pop_back();
    if (st == 'E') {
      double v = 0;
      return LerDecimal(s, v) ? v : 0;
    }
    return st == 'I' ? -1 : 0;
  }
};

// Serves two models that differ only in name and in how a field without a closing ETX is treated.
class TDAZoBALRinnert : public TDAZoBALClass {
 public:
  TDAZoBALRinnert(TDAZoComponent* o, bool muller) : TDAZoBALClass(o), fMuller(muller) {
    fpModeloStr = muller ? "Muller" : "Rinnert";
  }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    std::string campo;
    // Reads the seven characters after '+', without a divisor: "+001,250" gives 1.25. An answer
    // without '+' leaves the field empty and counts as 0.
    if (const int p = Pos('+', r); p > 0) campo = Copy(r, p + 1, 7);
    if (!campo.empty() && campo.back() == ETX)
      campo.pop_back();
    else if (fMuller)
      campo = ApenasDigitos(campo);
    if (campo.empty()) return 0;
    double v = 0;
    if (LerDecimal(AplicarSeparadores(campo), v)) return v;
    return LetraStatus(campo, "INS", 0);
  }

 private:
  bool fMuller;
};

class TDAZoBALSaturno : public TDAZoBALClass {
 public:
  explicit TDAZoBALSaturno(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Saturno"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    const std::string u = Upper(r);
    std::string campo;
    // Without an E or O, in either case, the first nine characters are used with line ends
    // removed. Otherwise the field ends before the first E, and O counts only when there is no E.
    if (u.find('E') == std::string::npos && u.find('O') == std::string::npos) {
      for (char c : r.substr(0, 9))
        if (c != CR && c != LF) campo += c;
    } else {
      size_t p = u.find('E');
      if (p == std::string::npos) p = u.find('O');
      campo = r.substr(0, p);
    }
    for (char& c : campo) {
      const auto b = static_cast<unsigned char>(c);
      // Maps digits that arrive with the top bit set, such as 0xB1 for '1'. This must come before
      // LerDecimal, which accepts only plain digits.
      if (b >= 0xB0 && b <= 0xB9) c = static_cast<char>('0' + (b - 0xB0));
    }
    if (campo.empty()) return 0;
    double v = 0;
    if (LerDecimal(AplicarSeparadores(campo), v)) return v;
    return LetraStatus(campo, "INS", 0);
  }
};

class TDAZoBALAFTS : public TDAZoBALClass {
 public:
  explicit TDAZoBALAFTS(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "AFTS"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    // The weight arrives back to front in characters 2 to 8: "052,100" is reversed to "001,250"
    // and gives 1.25.
    std::string campo = Trim(Copy(Copy(r, 1, 10), 2, 7));
    std::reverse(campo.begin(), campo.end());
    double v = 0;
    if (LerDecimal(AplicarSeparadores(campo), v)) return v;
    return LetraStatus(campo, "INS", 0);
  }
};

class TDAZoBALLibratek : public TDAZoBALClass {
 public:
  explicit TDAZoBALLibratek(TDAZoComponent* o) : TDAZoBALClass(o) {
    fpModeloStr = "Libratek";
    PosIni = 7;
    PosFim = 9;
  }
  // Sends no request and repeats while the result is 0 or below, so status codes are retried as
  // well and come back only when the time is up.
  double LePeso(int MillisecTimeOut) override {
    const int64_t limite = TickCount() + MillisecTimeOut;
    fpUltimoPesoLido = 0;
    double resultado = 0;
    while (resultado <= 0 && TickCount() < limite) {
      LeSerial(static_cast<int>(limite - TickCount()));
      resultado = fpUltimoPesoLido;
    }
    return resultado;
  }
  // Replaces the base version to log the cut-out field instead of the whole answer, which is why
  // campo is declared outside the try.
  void LeSerial(int MillisecTimeOut) override {
    fpUltimoPesoLido = 0;
    fpUltimaResposta.clear();
    std::string campo;
    try {
      fpUltimaResposta = fpDevice->LeString(MillisecTimeOut);
      LogResposta(fpUltimaResposta, "- ");
      campo = AplicarSeparadores(Trim(Copy(fpUltimaResposta, PosIni, PosFim)));
      fpUltimoPesoLido = Interpretar(fpUltimaResposta, campo);
    } catch (const std::exception&) {
      fpUltimoPesoLido = -9;
    }
    if (!ArqLOG.empty()) GravaLog("              UltimoPesoLido: " + PesoToStr(fpUltimoPesoLido) + " , Resposta: " + campo);
  }
  // Turns an unreadable weight into -9 here, since a direct call does not pass through the catch
  // in LeSerial.
  double InterpretarRepostaPeso(const AnsiString& r) override {
    try {
      return Interpretar(r, AplicarSeparadores(Trim(Copy(r, PosIni, PosFim))));
    } catch (const std::exception&) {
      return -9;
    }
  }

 private:
  // The first two letters choose the meaning, and the number is read only after ST. With PosIni 7
  // and PosFim 9, "ST,GS,   1.250 kg" gives 1.25. After OL, a minus in the seventh place makes the
  // result -2 instead of -10.
  static double Interpretar(const std::string& r, const std::string& campo) {
    const std::string ini = r.substr(0, 2);
    if (ini == "ST") {
      double v = 0;
      if (!LerDecimal(campo, v)) throw EDAZoException("Peso inválido");
      return v;
    }
    if (ini == "OL") return (r.size() >= 7 && r[6] == '-') ? -2 : -10;
    if (ini == "US") return -1;
    return 0;
  }
};

class TDAZoBALToledo9091 : public TDAZoBALClass {
 public:
  explicit TDAZoBALToledo9091(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Toledo 9091 8530 8540"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    // The STX only has to be present; the field is then cut at fixed places counted from the start
    // of the answer, not from the STX.
    if (r.empty() || r.find(STX) == std::string::npos) return -9;
    // A blank in the fourth place moves the field one to the right. Only whole numbers are read,
    // without a divisor: "000012" gives 12, and a field with a separator gives 0.
    const std::string campo = (r.size() >= 4 && r[3] == ' ') ? Copy(r, 5, 6) : Copy(r, 4, 6);
    int64_t v = 0;
    return LerInteiro(campo, v) ? static_cast<double>(v) : 0;
  }
};

class TDAZoBALToledoBCS21 : public TDAZoBALClass {
 public:
  explicit TDAZoBALToledoBCS21(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Toledo BCS21"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    // Uses the last frame in the answer; without an STX the position is 0 and the whole text is
    // kept.
    const int p = UltimaPos(STX, r);
    std::string campo = r.substr(static_cast<size_t>(p));
    campo = AplicarSeparadores(Trim(campo.substr(0, campo.find(CR))));
    const std::string ini = campo.substr(0, 2);
    // S+ is followed by up to eight characters of weight, so "S+001.250" gives 1.25, and an
    // unreadable one gives -9. The other prefixes are status codes and their digits are ignored.
    if (ini == "S+") {
      double v = 0;
      return LerDecimal(Copy(campo, 3, 8), v) ? v : -9;
    }
    if (ini == "S-") return -2;
    if (ini == "D+" || ini == "D-") return -1;
    return 0;
  }
};

class TDAZoBALWeightechWT27R_ETH : public TDAZoBALClass {
 public:
  explicit TDAZoBALWeightechWT27R_ETH(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "WeightechWT27R_ETH"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    const std::string t = Trim(r);
    if (!t.empty() && t[0] == 'I') return -1;
    if (t.size() >= 9 && t[8] == '-') return -2;
    const std::string campo = Trim(Copy(t, 10, 6));
    // The field must fill all six places: one that trimming has shortened counts as 0.
    if (campo.size() != 6) return 0;
    if (campo == "999999") return -10;
    double divisor = 1;
    if (campo.find('.') == std::string::npos && campo.find(',') == std::string::npos) {
      std::string unidade = Trim(Copy(t, 4, 2));
      for (char& c : unidade) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // Applies only without a separator: "000012" is 12 when the unit reads kg in either case,
      // and 0.012 otherwise.
      divisor = unidade == "kg" ? 1 : 1000;
    }
    double v = 0;
    return LerDecimal(AplicarSeparadores(campo), v) ? v / divisor : 0;
  }
};

// Marte asks like the generic scale and then with "D05".
class TDAZoBALMarte : public TDAZoBALClass {
 public:
  explicit TDAZoBALMarte(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Marte"; }
  // The input is emptied between the two requests, so bytes that have already arrived by then are
  // not read as the answer to "D05". Asking for exactly the pending count keeps that read from
  // waiting for more.
  void SolicitarPeso() override {
    TDAZoBALClass::SolicitarPeso();
    // The port's purge would also drop the ENQ not yet on the wire: only the input is emptied here.
    if (const int pendentes = fpDevice->BytesParaLer(); pendentes > 0) fpDevice->LeString(1, pendentes);
    fpDevice->EnviaString("D05");
  }
};

class TDAZoBALPrecision : public TDAZoBALClass {
 public:
  explicit TDAZoBALPrecision(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Precision"; }
  // Sends and purges nothing, so the scale has to transmit by itself. AguardarPesoEstavel still
  // calls this and sleeps its 200 ms in every round.
  void SolicitarPeso() override {}
  double InterpretarRepostaPeso(const AnsiString& r) override {
    const int x = Pos(STX, r);
    std::string s = x > 0 ? r.substr(static_cast<size_t>(x - 1)) : r;
    // Cutting at the first CR keeps a second answer in the same read from mixing into this one.
    s = s.substr(0, s.find(CR));
    if (s.empty()) return 0;
    std::string campo = Trim(Copy(s, x + 2, 6));
    const char f = s[0];
    if (std::string("HILMT").find(f) != std::string::npos) campo = "-" + campo;
    if (campo.empty()) return 0;
    const double peso = RegraNumero(campo, 1000, "", 0);
    if (f == 'G' || f == 'F') return 0;
    if (f == 'A' || f == '\x40') return -1;
    if (std::string("HTMLI").find(f) != std::string::npos) return -2;
    return peso;
  }
};

class TDAZoBALLenkeLK2500 : public TDAZoBALClass {
 public:
  explicit TDAZoBALLenkeLK2500(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Lenke LK2500"; }
  // Does nothing, as in the Precision driver: readings depend on what the scale sends unasked.
  void SolicitarPeso() override {}
  double InterpretarRepostaPeso(const AnsiString& r) override {
    const int x = Pos(STX, r);
    std::string s = x > 0 ? r.substr(static_cast<size_t>(x - 1)) : r;
    s = s.substr(0, s.find(CR));
    std::string campo = Trim(Copy(s, x, 8));
    if (s.find("MN") != std::string::npos) campo = "-" + campo;
    if (campo.empty()) return 0;
    const double peso = RegraNumero(campo, 1000, "", 0);
    // Characters 9 and 10 overrule the number: MP gives -1 and MN gives -2, even when the weight
    // was readable.
    const std::string st = Copy(s, 9, 2);
    if (st == "MP") return -1;
    if (st == "MN") return -2;
    return peso;
  }
};

class TDAZoBALUrano : public TDAZoBALClass {
 public:
  explicit TDAZoBALUrano(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Urano"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    int a = Pos(':', r);
    // The weight is located from a colon, or from "N0" when the answer has none.
    if (a == 0) a = Pos("N0", r);
    const int b = Pos("PESO", r);
    std::string campo;
    // A blank two places before "PESO" gives -1 and a minus right after the mark gives -2. Both
    // are passed on as the letter that LetraStatus translates, which is why "IN" is listed below.
    if (b > 2 && r[static_cast<size_t>(b - 3)] == ' ')
      campo = "I";
    else if (Copy(r, a + 1, 1) == "-")
      campo = "N";
    else if (r.size() > 1)
      campo = Copy(r, a + 2, Pos('g', r) - a - 3);
    campo = Trim(campo);
    if (campo.empty()) return 0;
    return RegraNumero(campo, 1000, "IN");
  }
};

class TDAZoBALDigitron : public TDAZoBALClass {
 public:
  TDAZoBALDigitron(TDAZoComponent* o, bool ul) : TDAZoBALClass(o), fUL(ul) {
    fpModeloStr = ul ? "Digitron_UL" : "Digitron";
  }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return -9;
    std::string campo;
    if (fUL) {
      campo = r.substr(0, 8);
      // Each mark is tried once, in this order, so a leading "DE" loses both letters while "ED"
      // loses only the E.
      for (char c : {'D', 'E', 'F', '\x40'})
        if (!campo.empty() && campo[0] == c) campo.erase(0, 1);
    } else {
      // The other variant is framed: ten characters at most, without the leading STX and ending
      // before ETX.
      campo = r.substr(0, 10);
      if (!campo.empty() && campo[0] == STX) campo.erase(0, 1);
      campo = campo.substr(0, campo.find(ETX));
    }
    if (campo.empty()) return -9;
    // A whole number is in hundredths, so "001250" gives 12.5. An unreadable field gives -9 here,
    // where most drivers fall back to 0.
    return RegraNumero(campo, 100, "INS", -9);
  }

 private:
  bool fUL;
};

class TDAZoBALMicheletti : public TDAZoBALClass {
 public:
  explicit TDAZoBALMicheletti(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Micheletti"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    double v = 0;
    // Characters 4 to 10 are the weight, without a divisor: "ABC001,250" gives 1.25. Unreadable
    // text counts as 0, and no status code is produced.
    return LerDecimal(AplicarSeparadores(Trim(Copy(Copy(r, 1, 10), 4, 7))), v) ? v : 0;
  }
};

class TDAZoBALAlfa : public TDAZoBALClass {
 public:
  explicit TDAZoBALAlfa(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Alfa"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return 0;
    const std::string campo = Copy(Copy(r, 1, 10), 5, 6);
    if (campo.empty()) return 0;
    // Characters 5 to 10 are the weight in hundredths, so "001250" gives 12.5. -99 marks a field
    // that is no number; only then is the status letter looked up, at the start of the whole
    // answer and not in the field.
    const double v = RegraNumero(campo, 100, "", -99);
    return v != -99 ? v : LetraStatus(r, "INS", 0);
  }
};

// WT1000 and WT3000 ABS: a fixed-length frame after the first LF.
class TDAZoBALWeightech : public TDAZoBALClass {
 public:
  TDAZoBALWeightech(TDAZoComponent* o, const char* nome, size_t tamanho, int pos)
      : TDAZoBALClass(o), fTamanho(tamanho), fPos(pos) {
    fpModeloStr = nome;
  }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    std::string t = r;
    // Takes exactly one frame after the LF. One that was cut short fails the length test below and
    // counts as 0, as does an answer without LF of another length.
    if (const size_t lf = t.find(LF); lf != std::string::npos) t = t.substr(lf + 1, fTamanho);
    if (t.size() != fTamanho) return 0;
    // A leading '1' means unstable and is tested before the number, so the digits of a moving
    // weight are not returned.
    if (t[0] == '1') return -1;
    double v = 0;
    return LerDecimal(AplicarSeparadores(Copy(t, fPos, 7)), v) ? v : 0;
  }

 private:
  size_t fTamanho;
  int fPos;
};

class TDAZoBALMarelCG62XL : public TDAZoBALClass {
 public:
  explicit TDAZoBALMarelCG62XL(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Marel"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    if (r.empty()) return -9;
    const int x = UltimaPos(STX, r);
    if (x > 0) fpUltimaResposta = r.substr(static_cast<size_t>(x - 1));
    const std::string campo = Trim(Copy(r, x + 14, 9));
    // Divisor 1 keeps a whole number as it stands, and -9 makes an empty or unreadable field a
    // read error instead of a weight of 0.
    return RegraNumero(campo, 1, "INS", -9);
  }
};

class TDAZoBALToledo2090N : public TDAZoBALClass {
 public:
  explicit TDAZoBALToledo2090N(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Toledo 2090N"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    const int x = Pos(STX, r);
    const std::string desde = x > 0 ? r.substr(static_cast<size_t>(x - 1)) : r;
    fpUltimaResposta = desde.substr(0, desde.find(ETX));
    const std::string peso = Trim(Copy(r, x + 4, 6)), tara = Trim(Copy(r, x + 10, 6));
    if (peso.empty()) return 0;
    const double p = RegraNumero(peso, 1000, "", -99);
    double t = 0;
    // Both numbers must be readable, because the sign of the second decides how the status letter
    // is understood. -99 keeps an unreadable weight apart from a real 0.
    if (p == -99 || !LerDecimal(AplicarSeparadores(tara), t)) return 0;
    const char st = r.size() >= 3 ? r[2] : ' ';
    // The same letter changes meaning with the tare: without one, 's' gives -10 and 'x' gives -1;
    // with one above 0, 's' gives 0, 'y' gives -1 and 'r' no longer has an effect.
    if (t <= 0) {
      if (st == 'x') return -1;
      if (st == 'r') return -2;
      if (st == 's') return -10;
      return p;
    }
    if (st == 'y') return -1;
    if (st == 's') return 0;
    return p;
  }
};

class TDAZoBALLibratekWT3000IR : public TDAZoBALClass {
 public:
  explicit TDAZoBALLibratekWT3000IR(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Libratek WT3000IR"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    const std::string campo = AplicarSeparadores(Trim(r.substr(0, 19)));
    const std::string ini = r.substr(0, 2);
    // Starts as a read error, so an answer with an unknown prefix, or an empty one, gives -9.
    double v = -9;
    if (ini == "ST") {
      // The weight is in characters 8 to 15: "ST,GS,+ 001.250kg" gives 1.25.
      if (!LerDecimal(Copy(campo, 8, 8), v)) v = -9;
    } else if (ini == "OL") {
      v = (fpUltimaResposta.size() >= 7 && fpUltimaResposta[6] == '-') ? -2 : -10;
    } else if (ini == "US") {
      v = -1;
    }
    // Stores the result as well as returning it, so even a direct call to this method changes
    // UltimoPesoLido.
    fpUltimoPesoLido = v;
    return v;
  }
};

class TDAZoBALCapital : public TDAZoBALClass {
 public:
  explicit TDAZoBALCapital(TDAZoComponent* o) : TDAZoBALClass(o) { fpModeloStr = "Capital"; }
  double InterpretarRepostaPeso(const AnsiString& r) override {
    const int e = UltimaPos('E', r);
    const std::string depois = r.substr(static_cast<size_t>(e));
    const size_t cr = depois.find(CR);
    // The field starts after the last E and, when a CR follows, leaves out the character just
    // before it: "E1,250X" and CR give "1,250". Without a CR the whole rest is used.
    std::string campo = cr != std::string::npos ? Copy(r, e + 1, static_cast<int>(e + 1 + cr) - e - 2) : depois;
    campo = Trim(campo);
    if (campo.empty()) return 0;
    double v = 0;
    return LerDecimal(AplicarSeparadores(campo), v) ? v : 0;
  }
};

}  // namespace

// Creates the driver that the caller then owns. Construction already acts on the owner: it raises
// unless o is a TDAZoBAL and resets its device. balNenhum and balGenerica have no case of their
// own and get the generic driver, whose LePeso reads only once.
std::unique_ptr<TDAZoBALClass> CriarDriverBAL(TDAZoBALModelo modelo, TDAZoComponent* o) {
  using M = TDAZoBALModelo;
  switch (modelo) {
    case M::balFilizola: return std::make_unique<TDAZoBALFilizola>(o);
    case M::balToledo: return std::make_unique<TDAZoBALToledo>(o);
    case M::balToledo2090: return std::make_unique<TDAZoBALToledo2090>(o);
    case M::balToledo2180: return std::make_unique<TDAZoBALToledo2180>(o);
    case M::balToledoTi420: return std::make_unique<TDAZoBALToledo2180>(o, "Toledo Ti420");
    case M::balLucasTec: return std::make_unique<TDAZoBALLucasTec>(o);
    case M::balMagna: return std::make_unique<TDAZoBALMagna>(o);
    case M::balMagellan: return std::make_unique<TDAZoBALMagellan>(o);
    case M::balUranoPOP: return std::make_unique<TDAZoBALUranoPOP>(o);
    case M::balLider: return std::make_unique<TDAZoBALLider>(o);
    case M::balRinnert: return std::make_unique<TDAZoBALRinnert>(o, false);
    case M::balMuller: return std::make_unique<TDAZoBALRinnert>(o, true);
    case M::balSaturno: return std::make_unique<TDAZoBALSaturno>(o);
    case M::balAFTS: return std::make_unique<TDAZoBALAFTS>(o);
    case M::balLibratek: return std::make_unique<TDAZoBALLibratek>(o);
    case M::balToledo9091_8530_8540: return std::make_unique<TDAZoBALToledo9091>(o);
    case M::balToledoBCS21: return std::make_unique<TDAZoBALToledoBCS21>(o);
    case M::balWeightechWT27R_ETH: return std::make_unique<TDAZoBALWeightechWT27R_ETH>(o);
    case M::balMarte: return std::make_unique<TDAZoBALMarte>(o);
    case M::balPrecision: return std::make_unique<TDAZoBALPrecision>(o);
    case M::balLenkeLK2500: return std::make_unique<TDAZoBALLenkeLK2500>(o);
    case M::balUrano: return std::make_unique<TDAZoBALUrano>(o);
    case M::balDigitron: return std::make_unique<TDAZoBALDigitron>(o, false);
    case M::balDigitron_UL: return std::make_unique<TDAZoBALDigitron>(o, true);
    case M::balMicheletti: return std::make_unique<TDAZoBALMicheletti>(o);
    case M::balAlfa: return std::make_unique<TDAZoBALAlfa>(o);
    // The two numbers are the frame length and the 1-based start of the seven-character weight:
    // characters 19 to 25 here, 8 to 14 for the WT3000_ABS.
    case M::balWeightechWT1000: return std::make_unique<TDAZoBALWeightech>(o, "Weightech WT1000", 25, 19);
    case M::balWeightechWT3000_ABS: return std::make_unique<TDAZoBALWeightech>(o, "Weightech WT3000_ABS", 16, 8);
    case M::balMarelCG62XL: return std::make_unique<TDAZoBALMarelCG62XL>(o);
    case M::balToledo2090N: return std::make_unique<TDAZoBALToledo2090N>(o);
    case M::balLibratekWT3000IR: return std::make_unique<TDAZoBALLibratekWT3000IR>(o);
    case M::balCapital: return std::make_unique<TDAZoBALCapital>(o);
    default: return std::make_unique<TDAZoBALClass>(o);
  }
}
