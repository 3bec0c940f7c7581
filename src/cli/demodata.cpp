// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/demodata.h"

#include "cli/commands.h"
#include "core/formats.h"
#include "data/store.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace vetcert::demo {

namespace {

// splitmix64: the same sequence for the same seed on every machine and library.
class Random
{
public:
    // The whole state is one counter, so the seed fixes every value drawn after it.
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // Each call adds a fixed odd step to the counter and returns a scrambled copy of it. The
        // counter itself is never scrambled.
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // n must be positive, since n of 0 divides by zero.
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
    // The array's length comes from its type, so each list may have any number of entries.
    template <size_t N> QString pick(const char16_t* const (&list)[N])
    {
        return QString::fromUtf16(list[below(static_cast<int>(N))]);
    }

private:
    quint64 m_state;
};

const char16_t* const kForms[] = {u"ООО", u"ЗАО", u"ОАО", u"СПК", u"КФХ", u"ИП", u"АО", u"ПК"};
const char16_t* const kNames[] = {u"Рассвет",        u"Заря",    u"Агрокомплекс",  u"Молочный двор",
                                  u"Колос",          u"Нива",    u"Приволье",      u"Луговое",
                                  u"Северное",       u"Победа",  u"Мясной двор",   u"Агроресурс",
                                  u"Берёзка",        u"Надежда", u"Родина",        u"Красный Октябрь",
                                  u"Сибирская нива", u"Ёлочка",  u"Волжские зори", u"Дружба"};
const char16_t* const kSurnames[] = {u"Иванов",   u"Петров",   u"Сидоров",  u"Кузнецов", u"Смирнов", u"Попов",
                                     u"Васильев", u"Соколов",  u"Михайлов", u"Новиков",  u"Фёдоров", u"Морозов",
                                     u"Волков",   u"Алексеев", u"Лебедев",  u"Семёнов",  u"Егоров",  u"Павлов"};
const char16_t* const kInitials[] = {u"А. И.", u"В. П.", u"Н. С.", u"О. В.", u"Е. А.", u"С. М.", u"Т. Г.", u"Ю. Н."};
const char16_t* const kProducts[] = {u"молоко коровье сырое",
                                     u"говядина охлаждённая",
                                     u"свинина замороженная",
                                     u"мясо птицы",
                                     u"яйцо куриное пищевое",
                                     u"мёд натуральный",
                                     u"рыба мороженая",
                                     u"крупный рогатый скот",
                                     u"овцы",
                                     u"шкуры крупного рогатого скота",
                                     u"сыр твёрдый",
                                     u"масло сливочное"};
const char16_t* const kPlaces[] = {u"г. Тверь", u"г. Вологда",  u"г. Ярославль", u"г. Кострома", u"г. Киров",
                                   u"г. Псков", u"г. Смоленск", u"г. Рязань",    u"г. Тула",     u"г. Калуга"};
const char16_t* const kTransport[] = {u"автомобиль", u"авторефрижератор", u"железнодорожный вагон", u"контейнер"};

// One name in four is a sole trader, such as "ИП Попов В. П.". The rest are a form plus a quoted
// name, and one in three of those gets a town added.
QString counterpartyName(Random& r)
{
    if (r.below(4) == 0)
        return u"ИП "_s + r.pick(kSurnames) + u' ' + r.pick(kInitials);
    return r.pick(kForms) + u" «"_s + r.pick(kNames) + u'»' + (r.below(3) == 0 ? u" "_s + r.pick(kPlaces) : QString());
}

// Primes the record, then sets every field from r in a fixed order. Reordering or adding draws
// changes all data generated after that point for the same seed.
void fillCertificate(Random& r, Forma3& f, qint64 number, const QString& counterparty, const QString& permit)
{
    primeRecord(RecordRef(Forma3::def(), &f));
    f.NFORM.setInteger(number);
    f.NLIC.setCut(permit);
    // Days go up to 28, so the date exists in every month; years run from 2010 to 2026.
    const Date issued = *Date::fromDmy(1 + r.below(28), 1 + r.below(12), 2010 + r.below(17));
    // The validity end is 3 to 12 days after issue, counted in day numbers, so it can cross a
    // month or year end. For example, 28 December plus 5 days gives 2 January of the next year,
    // and the split day, month and year fields follow that.
    const Date until(issued.dayNumber() + 3 + r.below(10));
    f.DATAV = issued;
    f.DATADST = until;
    f.DAY.setInteger(issued.day());
    f.MES.setCut(genitiveMonth(issued.month()));
    f.GOD.setInteger(issued.year());
    f.DAYDST.setInteger(until.day());
    f.MESDST.setCut(genitiveMonth(until.month()));
    f.GODDST.setInteger(until.year());
    f.Z1.setCut(u"Тверская область"_s);
    f.Z2.setCut(u"Калининский район"_s);
    f.Z3.setCut(u"ГБУ «Калининская районная станция по борьбе с болезнями животных»"_s);
    f.Z4.setCut(u"Государственная ветеринарная служба"_s);
    f.S2.setCut(counterparty);
    const QString product = r.pick(kProducts);
    f.S7.setCut(product + u", партия №"_s + QString::number(100 + r.below(9900)));
    f.S8.setCut(u"в количестве "_s + QString::number(1 + r.below(5000)) + u" кг, упаковано в "_s +
                QString::number(1 + r.below(200)) + u" мест"_s);
    f.S9.setCut(u"маркировка: "_s + QString::number(r.below(100000)));
    f.S10.setCut(u"выработанная "_s + r.pick(kForms) + u" «"_s + r.pick(kNames) + u'»');
    f.S11.setCut(u"и направляется "_s + r.pick(kPlaces) + u", "_s + r.pick(kForms) + u" «"_s + r.pick(kNames) + u'»');
    f.S121.setCut(u"транспортом: "_s + r.pick(kTransport) + u" № "_s + QString::number(100 + r.below(900)));
    f.S13.setCut(u"по маршруту "_s + r.pick(kPlaces) + u" — "_s + r.pick(kPlaces));
    f.S141.setCut(u"здорова, благополучна"_s);
    f.S151.setCut(u"Продукция подвергнута ветеринарно-санитарной экспертизе"_s);
    f.S17.setCut(u"с результатом: пригодна для реализации без ограничений"_s);
    f.S18.setCut(u"Местность благополучна по особо опасным болезням животных"_s);
    f.S19.setCut(u"Особые отметки: отсутствуют"_s);
    f.P1.setCut(r.pick(kSurnames) + u' ' + r.pick(kInitials));
    f.P2.setCut(u"Ветеринарный врач"_s);
    f.P3.setCut(u"Государственный инспектор"_s);
    f.P4.setCut(r.pick(kSurnames) + u' ' + r.pick(kInitials));
}

// Progress is reported once per chunk.
constexpr qint64 kChunk = 20000; // records between progress reports

} // namespace

// Returns false on any failure, and nothing is left written. Existing counterparty names are read
// first. Then counterparties, permits and certificates are inserted in that order, all in one
// transaction.
bool generate(Store& store, qint64 certificates, qint64 counterparties, quint64 seed,
              const std::function<void(qint64)>& progress)
{
    Random r(seed);
    Context ctx(store, u"demo-data"_s);
    if (!ctx.openGroup(FileId::Forma3))
        return false;
    // A negative count is a failure; it is checked before anything is written.
    for (FileId id : {FileId::Kagent, FileId::Licenziy})
        if (ctx.file(id).count() < 0)
            return false;

    DataFile& fr3 = ctx.file(FileId::Forma3);
    // New certificates continue after the highest number the key holds, and 0 continues from an
    // empty file.
    qint64 number = fr3.lastKeyValue(fr3.def().keyIndex(u"FR3:K2"));
    if (number < 0)
        return false;
    // Numbers too wide for FR3:NFORM would be cut to their low digits: refused before anything is written.
    qint64 limit = 1;
    for (int i = 0; i < fr3.def().field(fr3.def().fieldIndex(u"FR3:NFORM")).digits(); ++i)
        limit *= 10;
    if (number + certificates >= limit) {
        Message m;
        m.level = Level::Notice;
        m.icon = Icon::Error;
        m.title = u"Файл "_s + fr3.def().messageName;
        m.text = u"Номера удостоверений исчерпаны: последний номер %1, а %2 новых не помещаются в поле FR3:NFORM. "
                 u"Ничего не добавлено."_s.arg(number)
                     .arg(certificates);
        store.reporter().report(m);
        return false;
    }

    // One transaction over the whole group: a failure or a kill at any point leaves none of the records.
    if (!ctx.beginTransaction(FileId::Forma3))
        return false;
    // Every later failure goes through this, so the group's transaction is always rolled back.
    auto fail = [&ctx] {
        ctx.rollback(FileId::Forma3);
        return false;
    };
    std::vector<QString> names;
    names.reserve(static_cast<size_t>(counterparties));
    DataFile& kag = ctx.file(FileId::Kagent);
    // Certificates name their recipient by the counterparty's name: each name differs from every other (as
    // the key compares names), those already in the file too, or the register would link a certificate to
    // several counterparties at once.
    QSet<QByteArray> taken;
    if (kag.setOrderStart(kStoredOrder) != Status::Ok)
        return fail();
    for (Status st; (st = kag.next()) != Status::End;) {
        if (st != Status::Ok)
            return fail();
        // Names are compared after foldKey, the same folding the key uses, so names differing only
        // in ways the key ignores count as duplicates.
        taken.insert(foldKey(kag.record<Kagent>().NAME.toString()));
    }
    for (qint64 i = 0; i < counterparties; ++i) {
        Kagent& k = kag.record<Kagent>();
        const qint64 id = kag.nextCounterpartyId();
        if (id < 0)
            return fail();
        primeRecord(kag.buffer());
        k.ID.setInteger(id);
        const QString made = counterpartyName(r);
        QString name = made;
        // A taken name gets " (2)", " (3)" and so on until its folded form is free.
        for (int n = 2; taken.contains(foldKey(name)); ++n)
            name = made + u" ("_s + QString::number(n) + u')';
        taken.insert(foldKey(name));
        k.NAME.setCut(name);
        // The stored value is read back after setCut, so certificates carry the name exactly as
        // cut to the field's width.
        names.push_back(k.NAME.toString());
        if (kag.insert() != Status::Ok)
            return fail();
    }
    DataFile& lic = ctx.file(FileId::Licenziy);
    std::vector<QString> permits;
    // One permit per 50 certificates, and at least one, so permits is never empty when a
    // certificate picks from it.
    const qint64 permitCount = std::max<qint64>(1, certificates / 50);
    for (qint64 i = 0; i < permitCount; ++i) {
        Licenziy& l = lic.record<Licenziy>();
        primeRecord(lic.buffer());
        // Makes numbers such as "47-00312/2019": 10 to 99, five zero-padded digits, then a year.
        l.NLIC.setCut(
            u"%1-%2/%3"_s.arg(r.below(90) + 10).arg(r.below(100000), 5, 10, QChar(u'0')).arg(2010 + r.below(17)));
        l.DATALIC = *Date::fromDmy(1 + r.below(28), 1 + r.below(12), 2010 + r.below(17));
        l.KOL.setInteger(1 + r.below(100000));
        permits.push_back(l.NLIC.toString());
        if (lic.insert() != Status::Ok)
            return fail();
    }
    for (qint64 done = 0; done < certificates;) {
        const qint64 end = std::min(certificates, done + kChunk);
        for (; done < end; ++done) {
            // About one certificate in 40 came from a permit; the rest are entered by hand.
            const QString permit =
                r.below(40) == 0 ? permits[static_cast<size_t>(r.below(int(permits.size())))] : QString();
            // names is empty only when no counterparties were asked for; the recipient then stays
            // empty.
            const QString name = names.empty() ? QString() : names[static_cast<size_t>(r.next() % names.size())];
            fillCertificate(r, fr3.record<Forma3>(), ++number, name, permit);
            if (fr3.insert() != Status::Ok)
                return fail();
        }
        // done is a multiple of kChunk here, or equals certificates after the last chunk.
        if (progress)
            progress(done);
    }
    if (!ctx.commit(FileId::Forma3))
        return false;
    return true;
}

} // namespace vetcert::demo

namespace vetcert::cli {

// Exit codes: 2 for usage errors, 1 when generation fails, 0 on success.
int runDemoData(Options& opt)
{
    int status = 0;
    QString certs, parties, seed;
    if (!opt.take(u"--certificates"_s, &certs, &status))
        return status ? status : Options::usageError(u"demo-data: нужен --certificates N"_s);
    if (!opt.take(u"--counterparties"_s, &parties, &status) && status)
        return status;
    if (!opt.take(u"--seed"_s, &seed, &status) && status)
        return status;
    if (!opt.args.isEmpty())
        return Options::usageError(u"demo-data: лишние аргументы: %1"_s.arg(opt.args.join(u' ')));
    bool ok1 = true, ok2 = true, ok3 = true;
    const qint64 n = certs.toLongLong(&ok1);
    // Without --counterparties, one counterparty per 20 certificates plus one, capped at 50000.
    // For example, 1000 certificates give 51.
    const qint64 m =
        parties.isEmpty() ? std::max<qint64>(1, std::min<qint64>(n / 20 + 1, 50000)) : parties.toLongLong(&ok2);
    // Without --seed the seed is 1, so repeated runs produce the same data.
    const quint64 s = seed.isEmpty() ? 1 : seed.toULongLong(&ok3);
    if (!ok1 || !ok2 || !ok3 || n < 0 || m < 0 || (n > 0 && m == 0))
        return Options::usageError(u"demo-data: числа указаны неверно (при N > 0 нужен хотя бы один контрагент)"_s);
    StderrReporter reporter;
    Store store(opt.dataDir, reporter, makeEngine(opt.database));
    // Each progress call comes at a chunk end or at n, so each one prints. With n of 0 the loop
    // never runs and nothing is printed.
    const bool done = demo::generate(store, n, m, s, [n](qint64 d) {
        if (d % 20000 == 0 || d == n)
            Options::tell(u"удостоверений: %1 из %2"_s.arg(d).arg(n));
    });
    return done ? 0 : 1;
}

} // namespace vetcert::cli
