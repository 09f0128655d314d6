/*
 * Encodes captured pictures and 16-bit mono audio into a fragmented MP4, with H.264 from libx264
 * and AAC muxed by libavformat. ouvrir builds every codec, stream and frame in a private Etat and
 * writes the header. convertir scales a BGRA Image into the single reusable YUV frame, and
 * ecrire_image encodes that frame at a given rank. ecrire_son queues samples and sends whole
 * encoder frames, and finir drains both encoders, writes the trailer and closes the file. Once
 * finir has run, ecrire_image, ecrire_son and finir itself return false.
 */
#include "enregistrement/encodeur.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

namespace kv::enregistrement {

namespace {

std::string erreur_av(int e) {
    char t[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(e, t, sizeof t);
    return t;
}

}  // namespace

// Holds every libav object; the destructor frees whatever ouvrir managed to create, so an early
// failure there leaks nothing.
struct Encodeur::Etat {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* flux_video = nullptr;
    AVStream* flux_audio = nullptr;
    AVFrame* image = nullptr;
    AVFrame* son = nullptr;
    AVPacket* paquet = nullptr;
    SwsContext* sws = nullptr;
    Taille source{};  // the size sws was built for
    Cadre cadre{};
    std::vector<float> attente;  // audio waiting for a whole encoder frame
    bool entete = false, fini = false;
    std::filesystem::path chemin;

    ~Etat() {
        sws_freeContext(sws);
        av_packet_free(&paquet);
        av_frame_free(&image);
        av_frame_free(&son);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            // pb is still open only when finir never ran, because avio_closep in finir nulls it.
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Pulls every packet the encoder has ready and writes it. EAGAIN (the encoder needs more
    // input) and EOF (fully drained after a flush) end the loop as success; any other code is a
    // failure. Timestamps move from the codec's time base to the stream's, which the muxer may
    // change when it writes the header.
    bool vider(AVCodecContext* c, AVStream* s) {
        for (;;) {
            int r = avcodec_receive_packet(c, paquet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            av_packet_rescale_ts(paquet, c->time_base, s->time_base);
            paquet->stream_index = s->index;
            // Our own order is already close to interleaved: no buffering in the muxer, so what
            // was encoded reaches the disk with its fragment.
            r = av_write_frame(format, paquet);
            av_packet_unref(paquet);
            if (r < 0) return false;
        }
    }

    void noircir() {
        for (int y = 0; y < image->height; ++y)
            std::memset(image->data[0] + y * image->linesize[0], 16, image->width);
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < image->height / 2; ++y)
                std::memset(image->data[p] + y * image->linesize[p], 128, image->width / 2);
    }
};

std::unique_ptr<Encodeur> Encodeur::ouvrir(const std::filesystem::path& chemin, Taille taille,
                                           std::string& raison) {
    // The libraries' own chatter stays off the error output; our diagnostics say what failed.
    av_log_set_level(AV_LOG_ERROR);
    std::unique_ptr<Encodeur> enc(new Encodeur());
    enc->e_ = std::make_unique<Etat>();
    Etat& e = *enc->e_;
    e.chemin = chemin;
    // Every failure returns here: raison gets the message, followed by FFmpeg's text when a code
    // is given, and enc's destructor frees the partial state.
    auto echec = [&](std::string t, int r = 0) {
        raison = r ? t + erreur_av(r) : t;
        return nullptr;
    };
    int r = avformat_alloc_output_context2(&e.format, nullptr, "mp4", chemin.c_str());
    if (r < 0 || !e.format) return echec("Format MP4 indisponible : ", r);

    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) return echec("Encodeur H.264 (libx264) introuvable");
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return echec("Encodeur AAC introuvable");

    e.video = avcodec_alloc_context3(h264);
    e.video->width = taille.largeur;
    e.video->height = taille.hauteur;
    e.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame, so the rank that ecrire_image receives is the presentation time as it
    // stands.
    e.video->time_base = {1, kImagesParSeconde};
    e.video->framerate = {kImagesParSeconde, 1};
    e.video->bit_rate = kDebitVideo;
    e.video->gop_size = kTailleGop;
    e.video->sample_aspect_ratio = {1, 1};
    e.video->color_primaries = AVCOL_PRI_BT709;
    e.video->color_trc = AVCOL_TRC_BT709;
    e.video->colorspace = AVCOL_SPC_BT709;
    e.video->color_range = AVCOL_RANGE_MPEG;
    av_opt_set(e.video->priv_data, "preset", "veryfast", 0);
    av_opt_set(e.video->priv_data, "profile", "high", 0);
    // A fixed key-frame interval: fragments are cut there.
    av_opt_set(e.video->priv_data, "x264-params", "scenecut=0", 0);
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(e.video, h264, nullptr)) < 0)
        return echec("Encodeur H.264 indisponible : ", r);

    e.audio = avcodec_alloc_context3(aac);
    e.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    e.audio->sample_rate = kFrequenceAudio;
    // One channel, so in envoyer_son the single plane data[0] carries all the samples.
    av_channel_layout_default(&e.audio->ch_layout, 1);
    e.audio->bit_rate = kDebitAudio;
    // One tick per sample, so the running sample count is the audio pts.
    e.audio->time_base = {1, kFrequenceAudio};
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((r = avcodec_open2(e.audio, aac, nullptr)) < 0)
        return echec("Encodeur AAC indisponible : ", r);

    e.flux_video = avformat_new_stream(e.format, nullptr);
    e.flux_audio = avformat_new_stream(e.format, nullptr);
    if (!e.flux_video || !e.flux_audio) return echec("Flux impossibles à créer");
    // Parameters are copied after avcodec_open2, so they carry the encoder's extradata.
    avcodec_parameters_from_context(e.flux_video->codecpar, e.video);
    avcodec_parameters_from_context(e.flux_audio->codecpar, e.audio);
    e.flux_video->time_base = e.video->time_base;
    e.flux_video->avg_frame_rate = e.video->framerate;
    e.flux_audio->time_base = e.audio->time_base;

    e.image = av_frame_alloc();
    e.image->format = AV_PIX_FMT_YUV420P;
    e.image->width = taille.largeur;
    e.image->height = taille.hauteur;
    e.son = av_frame_alloc();
    e.paquet = av_packet_alloc();
    if (av_frame_get_buffer(e.image, 0) < 0) return echec("Mémoire insuffisante");
    e.noircir();

    if ((r = avio_open(&e.format->pb, chemin.c_str(), AVIO_FLAG_WRITE)) < 0)
        return echec("Fichier impossible à créer : ", r);
    AVDictionary* options = nullptr;
    // Fragments start at key frames behind an empty moov, so fragments already written stay
    // readable without a trailer.
    av_dict_set(&options, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    e.format->flush_packets = 1;
    r = avformat_write_header(e.format, &options);
    av_dict_free(&options);
    if (r < 0) return echec("Écriture impossible : ", r);
    e.entete = true;
    return enc;
}

Encodeur::~Encodeur() = default;

void Encodeur::convertir(const Image& i) {
    Etat& e = *e_;
    if (!i.pixels || i.largeur <= 0 || i.hauteur <= 0) return;
    const Taille source{i.largeur, i.hauteur};
    // The scaler is rebuilt on the first call and whenever the source size changes.
    if (!e.sws || !(source == e.source)) {
        sws_freeContext(e.sws);
        const Taille sortie{e.image->width, e.image->height};
        // Rebuilding also recomputes where the picture lands in the output frame, and blackens the
        // frame so no margin from an earlier size lingers.
        e.cadre = cadre_ajuste(source, sortie);
        e.sws =
            sws_getContext(i.largeur, i.hauteur, AV_PIX_FMT_BGRA, e.cadre.largeur, e.cadre.hauteur,
                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!e.sws) return;
        // BT.709, limited range, as the stream says.
        sws_setColorspaceDetails(e.sws, sws_getCoefficients(SWS_CS_ITU709), 1,
                                 sws_getCoefficients(SWS_CS_ITU709), 0, 0, 1 << 16, 1 << 16);
        e.source = source;
        // make_writable may copy the frame if the encoder still holds a reference to it, so it has
        // to come before writing into it.
        if (av_frame_make_writable(e.image) < 0) return;
        e.noircir();
    }
    if (av_frame_make_writable(e.image) < 0) return;
    std::uint8_t* dst[3];
    const Cadre& c = e.cadre;
    // Destination pointers start at the placement corner: full resolution on luma, halved on the
    // 4:2:0 chroma planes. For example, a corner at (80, 40) puts the chroma planes at (40, 20).
    dst[0] = e.image->data[0] + c.y * e.image->linesize[0] + c.x;
    dst[1] = e.image->data[1] + c.y / 2 * e.image->linesize[1] + c.x / 2;
    dst[2] = e.image->data[2] + c.y / 2 * e.image->linesize[2] + c.x / 2;
    const std::uint8_t* src[1] = {i.pixels};
    const int pas_src[1] = {i.pas};
    sws_scale(e.sws, src, pas_src, 0, i.hauteur, dst, e.image->linesize);
}

// If convertir was not called since the last frame, the previous picture is encoded again at the
// new rank.
bool Encodeur::ecrire_image(std::int64_t rang) {
    Etat& e = *e_;
    if (e.fini) return false;
    e.image->pts = rang;
    if (avcodec_send_frame(e.video, e.image) < 0) return false;
    return e.vider(e.video, e.flux_video);
}

bool Encodeur::envoyer_son(int n) {
    Etat& e = *e_;
    e.son->nb_samples = n;
    e.son->format = AV_SAMPLE_FMT_FLTP;
    e.son->sample_rate = kFrequenceAudio;
    av_channel_layout_default(&e.son->ch_layout, 1);
    if (av_frame_get_buffer(e.son, 0) < 0) return false;
    // attente must hold at least n samples; ecrire_son checks this, and finir pads attente to the
    // size it passes.
    std::memcpy(e.son->data[0], e.attente.data(), sizeof(float) * static_cast<std::size_t>(n));
    // echantillons_ counts the samples already sent, so the third 1024-sample frame gets pts 2048.
    e.son->pts = echantillons_;
    const int r = avcodec_send_frame(e.audio, e.son);
    // The frame's buffer is released after each send, and the next call allocates a fresh one.
    av_frame_unref(e.son);
    if (r < 0) return false;
    echantillons_ += n;
    e.attente.erase(e.attente.begin(),
                    e.attente.begin() + std::min<std::size_t>(n, e.attente.size()));
    return e.vider(e.audio, e.flux_audio);
}

bool Encodeur::ecrire_son(std::span<const std::int16_t> s) {
    Etat& e = *e_;
    if (e.fini) return false;
    // 16-bit samples map onto [-1, 1): -32768 gives -1.0 and 16384 gives 0.5.
    for (std::int16_t v : s) e.attente.push_back(static_cast<float>(v) / 32768.0f);
    // Only whole frames of the encoder's frame_size are sent, or 1024 samples when it reports 0;
    // the rest waits in attente for the next call or for finir.
    const int taille = e.audio->frame_size > 0 ? e.audio->frame_size : 1024;
    while (e.attente.size() >= static_cast<std::size_t>(taille))
        if (!envoyer_son(taille)) return false;
    return true;
}

bool Encodeur::finir() {
    Etat& e = *e_;
    if (e.fini) return false;
    bool ok = true;
    if (!e.attente.empty()) {
        const int n = static_cast<int>(e.attente.size());
        // Unless the encoder accepts a short last frame, the remainder is padded with silence up
        // to a whole frame; for example, 300 samples with frame_size 1024 become 1024.
        if (!(e.audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
            e.attente.resize(static_cast<std::size_t>(std::max(n, e.audio->frame_size)), 0.0f);
        ok = envoyer_son(static_cast<int>(e.attente.size())) && ok;
    }
    // A null frame flushes each encoder so its last packets land before the trailer. ok only
    // accumulates, so every step still runs after one fails.
    ok = avcodec_send_frame(e.video, nullptr) >= 0 && e.vider(e.video, e.flux_video) && ok;
    ok = avcodec_send_frame(e.audio, nullptr) >= 0 && e.vider(e.audio, e.flux_audio) && ok;
    ok = av_write_trailer(e.format) >= 0 && ok;
    // Set before the close, so later calls refuse to write even if closing fails.
    e.fini = true;
    if (e.format->pb) {
        avio_flush(e.format->pb);
        // avio keeps a write error in pb->error, so it is checked after the flush.
        ok = e.format->pb->error >= 0 && ok;
        ok = avio_closep(&e.format->pb) >= 0 && ok;
    }
    return ok;
}

// Checks that both encoders and the MP4 muxer open, by writing a real header to `sonde` and
// deleting the file. Returns the failure text, or nothing on success.
std::optional<std::string> sonder_encodeurs(const std::filesystem::path& sonde) {
    std::string raison;
    std::optional<std::string> r;
    {
        // Both dimensions are even, as 4:2:0 chroma needs.
        auto enc = Encodeur::ouvrir(sonde, {640, 368}, raison);
        if (!enc) r = raison;
    }
    std::error_code ec;
    std::filesystem::remove(sonde, ec);
    return r;
}

}  // namespace kv::enregistrement
