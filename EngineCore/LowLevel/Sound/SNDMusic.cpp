/*
 * Loads a piece of music and opens it as a stream on the sound device. Depending on the device's
 * capabilities, Load passes either the file's bytes, kept in oImage, or just the resource's name.
 * The stream must be closed before the image changes, because the back end reads it in place.
 */
#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
bool SNDMusic::Create(Resource*& resource) { return ResourceSupport::Create<SNDMusic>(resource, "Not enough memory to allocate music", 0); }

SNDMusic::~SNDMusic() { CloseStream(); }

void SNDMusic::CloseStream()
{
    // The device may already be gone at destruction; the handle is dropped either way.
    if (iStream)
        if (SNDDevice* device = SNDDevice::GetInstance())
            device->CloseStream(iStream);
    iStream = 0;
}

float SNDMusic::GetStreamCursor() const
{
    const SNDDevice* device = SNDDevice::GetInstance();
    return iStream && device ? device->GetStreamCursor(iStream) : 0.0f;
}

bool SNDMusic::Load()
{
    SNDDevice* device = SNDDevice::GetInstance();
    if (!device || !device->IsInitialized())
        return false;
    SetModifying(true);
    CloseStream();
    bool loaded = false;
    if (device->GetCapabilities().bMusicStreamsFromMemory)
    {
        File file;
        if (OpenForLoad(file, true, nullptr, false))
        {
            oImage.SetDataSize(0);
            // The bytes are copied so that the file can be closed while the stream goes on reading
            // them.
            const bool copied = oImage.AddData(file.GetDataSize(), file.GetData());
            file.Close();
            loaded = copied && device->CreateStream(iStream, GetName().GetBuffer(), oImage.GetData(), oImage.GetDataSize());
            if (loaded)
                fLength = device->GetStreamLength(iStream);
            else
                oImage.Reallocate(0);
        }
    }
    else if (device->CreateStream(iStream, GetName().GetBuffer(), reinterpret_cast<const uint8*>(GetName().GetBuffer()), GetName().GetCharCount()))
    {
        // Here the name itself was passed as the data, and oImage is not used.
        loaded = true;
        fLength = device->GetStreamLength(iStream);
    }
    SetModifying(false);
    SetModified(true, true);
    return loaded;
}

bool SNDMusic::Reload()
{
    CloseStream();
    return Load() && OnLoaded() != 0;
}
}
